#include "control/VynTreeView.h"
#include "tree/NodeKeys.h"

#include "tarvex/CatalogQueries.h"
#include "tarvex/Client.h"
#include "tarvex/Server.h"
#include "vyn/runtime/CreateObject.h"

namespace vyn::vyntree {

using tarvex::catalog::kOwnPackagesQuery;
using tarvex::catalog::kPackagesQuery;
using tarvex::catalog::kRoleQuery;
using tarvex::catalog::kUsersQuery;
using tarvex::client::checked;
using tarvex::client::Database;
using tarvex::client::Field;
using tarvex::client::Session;

namespace {

String text_of(const Field& field)
{
    return field.value().to_string();
}

}

void VynTreeView::count_added_node()
{
    // Tested before the increment, so the counter stops at 32767 with an overflow error instead of
    // turning negative; the output scan uses it as its upper bound.
    if (m_NodeCount == std::numeric_limits<std::int16_t>::max())
        throw Error(errc::overflow);
    ++m_NodeCount;
}

void VynTreeView::build_root()
{
    TreeView1.nodes().clear();
    // The counter starts again with the tree: a host that reconnects for hours must not run it
    // into its 16-bit limit.
    m_NodeCount = 0;
    m_NodeLimitReached = false;
    count_added_node();
    m_Node = TreeView1.nodes().add({ u"r", u"Tarvex DB", u"DB" });
    m_Node->set_tag(String(kRootTag));
}

Ref<Node> VynTreeView::add_first_level_node(const String& text, StringView kind)
{
    count_added_node();
    auto node = TreeView1.nodes().add(u"r", widgets::tvwChild, { std::nullopt, text, String(kind) });
    m_Node = node;
    node->set_tag(String(kind));
    add_placeholder(*node);
    // By now m_Node is the placeholder, not the new node. is_previous_target refuses placeholders,
    // so a freshly filled tree has no earlier target to unselect.
    m_LastTarget = m_Node;
    return node;
}

Node& VynTreeView::add_child(Node& parent, String&& text, StringView image_key, std::optional<StringView> tag)
{
    count_added_node();
    m_Node = TreeView1.nodes().add_child(parent, std::move(text), image_key, tag);
    return *m_Node;
}

void VynTreeView::add_placeholder(Node& parent)
{
    // The placeholder is counted like a real node; load_children takes it off the count again when
    // it removes it.
    count_added_node();
    m_Node = TreeView1.nodes().add_child(parent, String(kPlaceholderText));
}

// The server's own text for its last failure, when the session has one to tell.
std::optional<String> VynTreeView::server_error_text() const
{
    try {
        if (m_Session && Session(m_Session).last_error() != 0)
            return Session(m_Session).last_error_text();
    } catch (const std::exception&) {
        // A session that cannot say what went wrong leaves the error number to speak.
    }
    return std::nullopt;
}

// Builds the failure text, shows it if there is a site, and returns it as the method's result. The
// server's own text wins; otherwise an Error numbered 91 gives "VB:91 " and the standard message
// for 91, and an exception of another type is reported as an invalid argument.
Variant VynTreeView::fail_connect(const std::exception& error, bool ask_session)
{
    auto message = ask_session ? server_error_text() : std::nullopt;
    if (!message) {
        const auto* automation = dynamic_cast<const Error*>(&error);
        std::int32_t number = automation ? automation->number() : errc::invalid_argument;
        message = from_utf8("VB:" + std::to_string(number) + " " + std::string(standard_message(number)));
    }
    if (m_site)
        m_site->message_box(*message);
    return Variant(*message);
}

// The root and one first-level node of `kind` (its image key and tag) per catalog row, in the
// order the server returns them; `each` sees every new node.
template<class Each>
void VynTreeView::populate_root(const Dynaset& rows, std::string_view field, StringView kind, Each each)
{
    // The count and the field are fetched before build_root clears the tree, so a failure in
    // either leaves the old nodes standing.
    auto count = rows.short_record_count();
    auto text = rows.field(field);
    widgets::UpdateBatch batch(TreeView1);
    build_root();
    for (std::int16_t row = 0; row < count; ++row) {
        each(add_first_level_node(text_of(text), kind));
        // `text` is fetched once and read again for each row, so the cursor may move only after
        // the row's node has been made.
        rows.move_next();
    }
}

Variant VynTreeView::ConnectToTarvex()
{
    m_Session = create_object(tarvex::kSessionProgId);
    Session session(m_Session);
    session.reset_last_error();
    m_Database = nullptr;
    try {
        m_Database = session.open_database(m_DatabaseAlias, m_UserName + u"/" + m_Password);
        populate_root(Database(m_Database).create_dynaset(kUsersQuery), "USERNAME", kUserKey, [](const Ref<Node>&) {});
        return {};
    } catch (const std::exception& error) {
        return fail_connect(error, true);
    }
}

Variant VynTreeView::PassConnection(Ref<Dispatch> db, String user)
{
    try {
        m_Database = std::move(db);
        user = to_upper(user);
        auto catalog = Database(m_Database).create_dynaset(m_StoredProcedure ? kPackagesQuery : kUsersQuery);
        Ref<Node> user_node;
        if (m_StoredProcedure) {
            populate_root(catalog, "NAME", kPackageTag, [](const Ref<Node>&) {});
        } else {
            populate_root(catalog, "USERNAME", kUserKey, [&](const Ref<Node>& node) {
                if (node->text() == user) {
                    m_UserName = user;
                    user_node = node;
                }
            });
        }
        if (!user_node)
            return {};
        TreeView1.nodes().item(1)->set_expanded(true);
        user_node->set_expanded(true);
        user_node->set_selected(true);
        read_role(m_UserName);
        return {};
    } catch (const std::exception& error) {
        return fail_connect(error, false);
    }
}

// Whether the user holds "DBA". A user who may not read the role view is the ordinary case: the
// query fails and m_IsDba keeps its value.
void VynTreeView::read_role(const String& user)
{
    try {
        auto roles = Database(m_Database).create_dynaset(kRoleQuery, Variant(user));
        auto count = roles.short_record_count();
        auto granted_role = roles.field("GRANTED_ROLE");
        // Reset only after the query and the field lookup have succeeded, which is what preserves
        // the old value when the view cannot be read.
        m_IsDba = false;
        for (std::int16_t row = 0; row < count; ++row) {
            if (text_of(granted_role) == u"DBA")
                m_IsDba = true;
            roles.move_next();
        }
    } catch (const std::exception&) {
    }
}

Variant VynTreeView::PassConnectionForSP(Ref<Dispatch> db, String user)
{
    try {
        m_Database = db;
        if (!checked(db).query_interface(tarvex::kDatabaseIid))
            throw Error(errc::interface_not_supported);
        give_generator_database(db);
        user = to_upper(user);
        populate_root(Database(m_Database).create_dynaset(kOwnPackagesQuery, Variant(user)), "NAME", kPackageTag,
            [](const Ref<Node>&) {});
    } catch (const std::exception& error) {
        fail_connect(error, false);
    }
    return {};
}

}
