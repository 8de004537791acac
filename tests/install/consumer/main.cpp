// A host of its own: places the control on a form, connects it to the sample database as HALVO
// (the password comes on standard input), plays the user opening HALVO and ticking ORDERS, and
// prints the statement the control hands back.
#include <vyn/framework/Container.h>
#include <vyn/runtime/String.h>
#include <vyn/widgets/TreeView.h>
#include <vyn/widgets/TreeViewHost.h>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

vyn::Ref<vyn::widgets::Node> child_named(const vyn::widgets::Node& parent, std::u16string_view text)
{
    for (auto node = parent.child(); node; node = node->next()) {
        if (node->text() == text)
            return node;
    }
    throw std::runtime_error("no node " + vyn::to_utf8(text));
}

}

int main()
{
    try {
        std::string password;
        std::getline(std::cin, password);

        vyn::Container form;
        auto& control = form.place("VynTreeControl.VynTreeView").object();
        control.put("DatabaseAlias", vyn::Variant(u"tvxd"));
        control.put("UserName", vyn::Variant(u"HALVO"));
        control.put("Password", vyn::Variant(vyn::from_utf8(password)));
        control.call("ConnectToTarvex");

        auto& tree = vyn::interface_cast<vyn::widgets::TreeViewHost>(&control)->tree_view();
        auto user = child_named(*tree.nodes().top_level(0), u"HALVO");
        tree.user_expand(*user);
        tree.user_click(*child_named(*user, u"ORDERS"));
        std::cout << vyn::to_utf8(control.call("GetSQLStatement").to_string()) << '\n';
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "consumer: " << error.what() << '\n';
        return 1;
    }
}
