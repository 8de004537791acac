/*
 * Implements the shared test support: readable printing of values, a temporary registry filled
 * from a fake module, and a fixture that drives the control through its tree. The registry must
 * exist before the control is made, which the member order of ControlTest ensures. Tests name
 * nodes by path, and at() turns a path into the node that clicks, expansion and keys() work on.
 */
#include "Support.h"

#include "vyn/runtime/CreateObject.h"
#include "vyn/runtime/Module.h"
#include "vyn/runtime/Registry.h"

#include <dlfcn.h>

#include <cstdlib>

namespace vyn {

// Stands in namespace vyn because GoogleTest finds PrintTo by argument-dependent lookup. Quotes
// tell the text 1 from the number 1; objects, empty and null values show just their type name.
void PrintTo(const Variant& value, std::ostream* out)
{
    *out << type_name(value.type());
    if (value.type() == VarType::Text)
        *out << " \"" << to_utf8(value.string()) << "\"";
    else if (!value.is_object() && !value.is_empty() && !value.is_null())
        *out << " " << to_utf8(value.to_string());
}

}

namespace vyn::vyntree::test {

namespace {

// A failed ASSERT leaves only this function, so the calling constructor runs on. The module is not
// closed here and stays loaded.
void register_fake_module()
{
    void* module = ::dlopen(VYN_FAKE_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << ::dlerror();
    auto register_server = reinterpret_cast<DllRegisterServerFn>(::dlsym(module, "DllRegisterServer"));
    ASSERT_NE(register_server, nullptr);
    ASSERT_EQ(register_server(), hresult::ok);
}

// Prints a node before its children, two spaces deeper a level: a user at depth 1 and index 2
// gives "#2   HALVO [User] {}".
void append_node(std::string& out, const Node& node, int depth)
{
    out += "#" + std::to_string(node.index()) + " " + std::string(static_cast<std::size_t>(depth) * 2, ' ')
        + to_utf8(node.text()) + " [" + to_utf8(node.image_key()) + "] {"
        + (node.tag().is_empty() ? std::string() : to_utf8(node.tag().string())) + "}\n";
    for (auto child = node.child(); child; child = child->next())
        append_node(out, *child, depth + 1);
}

}

std::string text_of(const String& text)
{
    return to_utf8(text);
}

FakeRegistry::FakeRegistry()
{
    // VYN_REGISTRY was set by a member initialised before this body, so it already points at the
    // temporary file.
    register_fake_module();
}

// Swaps the last login for an empty one to release its database. An exception leaving a destructor
// would end the process, hence the catch-all.
FakeRegistry::~FakeRegistry()
{
    try {
        accept_login({}, {}, {}, nullptr);
    } catch (...) {
        // The login object may be gone with a broken registry; nothing to release then.
    }
}

void FakeRegistry::forget(std::string_view progid)
{
    Registry registry(m_file);
    auto record = registry.find_progid(progid);
    ASSERT_TRUE(record) << progid;
    std::array clsids { record->clsid };
    registry.remove(clsids);
}

void FakeRegistry::accept_login(const String& alias, const String& user, const String& password, Ref<Dispatch> database)
{
    auto login = create_object(Registry(m_file), "VynTreeTest.FakeLogin");
    login->put("Alias", Variant(alias));
    login->put("User", Variant(user));
    login->put("Password", Variant(password));
    // A null database becomes an explicit nothing value, which the destructor relies on to clear
    // the reference.
    login->put_ref("Database", database ? Variant(std::move(database)) : Variant::nothing());
}

ControlTest::ControlTest()
    : view(make<VynTreeView>())
{
    view->set_site(&site);
    view->init_new();
    // Drops the changes reported during initialisation, so a test sees just those that follow.
    site.changes.clear();
}

ControlTest::~ControlTest()
{
    // A message box nobody looked at is a failure the test did not expect.
    for (const auto& message : site.messages)
        ADD_FAILURE() << "unexpected message box: " << message;
    // Detaches the control while the site member still exists.
    view->set_site(nullptr);
}

// Splits at every slash, so a text that holds one, such as "AMOUNT in/out Number", can be reached
// only as "#N". An empty path yields a null node, which callers would dereference.
Ref<Node> ControlTest::at(std::string_view path)
{
    if (path.starts_with("#")) {
        auto index = static_cast<std::int16_t>(std::stoi(std::string(path.substr(1))));
        return tree().nodes().item(index);
    }
    Ref<Node> node;
    while (!path.empty()) {
        auto slash = path.find('/');
        auto text = from_utf8(path.substr(0, slash));
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
        Ref<Node> found;
        if (!node) {
            for (std::int16_t row = 0; row < tree().nodes().top_level_count() && !found; ++row) {
                if (tree().nodes().top_level(row)->text() == text)
                    found = tree().nodes().top_level(row);
            }
        } else {
            for (auto child = node->child(); child && !found; child = child->next()) {
                if (child->text() == text)
                    found = child;
            }
        }
        if (!found) {
            ADD_FAILURE() << "no node " << to_utf8(text) << " in\n" << dump();
            // ADD_FAILURE alone would let callers go on with a null node.
            throw Error(errc::element_not_found);
        }
        node = found;
    }
    return node;
}

void ControlTest::click_all(std::initializer_list<std::string_view> paths)
{
    for (auto path : paths)
        click(path);
}

void ControlTest::play(const std::vector<std::string>& paths)
{
    for (const auto& path : paths) {
        if (path.starts_with("+"))
            expand(std::string_view(path).substr(1));
        else
            click(path);
    }
}

std::string opened(std::string_view path)
{
    return "+" + std::string(path);
}

std::string ControlTest::dump()
{
    std::string out;
    for (std::int16_t row = 0; row < tree().nodes().top_level_count(); ++row)
        append_node(out, *tree().nodes().top_level(row), 0);
    return out;
}

// Goes one level deep; a child without an image key shows as "DUMNOD=".
std::string ControlTest::keys(std::string_view path)
{
    auto node = at(path);
    std::string out = to_utf8(node->text()) + "=" + to_utf8(node->image_key());
    for (auto child = node->child(); child; child = child->next())
        out += " " + to_utf8(child->text()) + "=" + to_utf8(child->image_key());
    return out;
}

std::string ControlTest::connect(const String& user)
{
    auto result = view->PassConnection(Ref<Dispatch>(db), user);
    return result.is_empty() ? std::string() : to_utf8(result.to_string());
}

// ORDERS exists under both users with different columns, so a mix-up of owners shows.
void seed_sample(FakeDatabase& db)
{
    db.set_users({ u"HALVO", u"SCOTT" });
    db.set_tables(u"HALVO", { u"ORDERS", u"CUSTOMERS" });
    db.set_columns(u"HALVO", u"ORDERS", { u"ORDER_ID", u"AMOUNT" });
    db.set_constraints(u"HALVO", u"ORDERS", { { u"ORDER_ID", u"P" } });
    db.set_columns(u"HALVO", u"CUSTOMERS", { u"CUST_ID", u"NAME" });
    db.set_tables(u"SCOTT", { u"EMP", u"ORDERS" });
    db.set_columns(u"SCOTT", u"EMP", { u"EMPNO", u"ENAME", u"DEPTNO", u"SAL" });
    db.set_constraints(u"SCOTT", u"EMP", { { u"EMPNO", u"P" }, { u"DEPTNO", u"R" }, { u"SAL", u"C" } });
    db.set_columns(u"SCOTT", u"ORDERS", { u"ORDER_ID", u"NOTE" });
}

}
