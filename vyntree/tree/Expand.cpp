#include "control/VynTreeView.h"
#include "tree/NodeKeys.h"

#include "tarvex/CatalogQueries.h"
#include "tarvex/Client.h"
#include "tarvex/Types.h"

#include <fmt/format.h>

#include <algorithm>
#include <unordered_map>

namespace vyn::vyntree {

using tarvex::catalog::kColumnsQuery;
using tarvex::catalog::kConstraintsQuery;
using tarvex::catalog::kTablesQuery;
using tarvex::client::attribute_value;
using tarvex::client::checked;
using tarvex::client::Database;
using tarvex::client::list_entry;
using tarvex::client::optional_attribute_value;

namespace {

// The constraint type of the first constraint row that names each column of one table, read
// once for the table and looked up for every column.
using ColumnMarkers = std::unordered_map<String, String>;

ColumnMarkers read_markers(const Database& database, const String& owner, const String& table)
{
    // Table and owner are each passed twice because the binds are positional and the query takes
    // four.
    auto dynaset
        = database.create_dynaset(kConstraintsQuery, Variant(table), Variant(table), Variant(owner), Variant(owner));
    auto rows = dynaset.short_record_count();
    ColumnMarkers markers;
    if (rows == 0)
        return markers;
    auto column = dynaset.field("COLUMN_NAME");
    auto type = dynaset.field("CONSTRAINT_TYPE");
    dynaset.move_first();
    markers.reserve(static_cast<std::size_t>(rows));
    for (std::int16_t row = 0; row < rows; ++row) {
        // try_emplace ignores later rows for the same column, so the first constraint row decides
        // its marker.
        markers.try_emplace(column.value().to_string(), type.value().to_string());
        dynaset.move_next();
    }
    return markers;
}

// The key of a column: marked by its first constraint row, in the other owner's form for
// another owner's table.
StringView column_key(const ColumnMarkers& markers, const String& column, bool other_owner)
{
    auto marker = Marker::None;
    if (auto found = markers.find(column); found != markers.end()) {
        const auto& type = found->second;
        if (type == u"P")
            marker = Marker::Primary;
        else if (type == u"R")
            marker = Marker::Foreign;
        else if (type == u"C")
            marker = Marker::Check;
    }
    return NodeKey { NodeKind::Column, false, other_owner, marker }.text();
}

// Automation text joins treat Null as the empty string.
String joined_text(const Variant& value)
{
    return value.is_null() ? String() : value.to_string();
}

}

// Errors are reported here and not passed on, so a click goes on updating the selection even when
// loading failed.
void VynTreeView::expand(Node& node)
{
    try {
        load_children(node);
    } catch (const std::exception& error) {
        report(error);
    }
}

void VynTreeView::load_children(Node& node)
{
    auto tag = tag_of(node);
    auto kind = NodeKey::parse(tag).kind;
    if (kind == NodeKind::Root)
        return;
    widgets::UpdateBatch batch(TreeView1);
    if (node.children() == 1 && node.child()->text() == kPlaceholderText) {
        TreeView1.nodes().remove(node.child()->index());
        --m_NodeCount;
    }
    if (m_StoredProcedure) {
        LoadStoredProcedureChildren(node);
        return;
    }
    if (node.children() > 0)
        return;
    if (kind == NodeKind::User)
        load_tables(node);
    else if (is_table_tag(tag))
        load_columns(node);
}

// How many of a load's `rows` the tree can still hold, when each brings `nodes_each` nodes. A
// table's columns and a procedure's arguments load whole or not at all, so that no statement or
// code is built from part of them. Once a load was cut at the limit, no later user or package of
// the connection shows tables or procedures, so that all of them past the limit look alike.
std::int16_t VynTreeView::rows_that_fit(std::int32_t rows, int nodes_each, Load load) const
{
    int held = std::max<int>(m_NodeCount, TreeView1.nodes().count());
    int room = std::max(0, widgets::Nodes::kMaxCount - held) / nodes_each;
    if ((load == Load::Whole && rows > room) || (load == Load::AsManyAsFit && m_NodeLimitReached))
        room = 0;
    return static_cast<std::int16_t>(std::min<std::int32_t>(rows, room));
}

// The first load of a connection that stopped at the tree's limit says so, after the nodes that
// fit were added; later ones say nothing more.
void VynTreeView::tell_rows_left_out(std::int16_t shown, std::int32_t rows, std::string_view what, const String& of)
{
    if (shown == rows || m_NodeLimitReached)
        return;
    m_NodeLimitReached = true;
    if (!m_site)
        return;
    m_site->message_box(from_utf8(fmt::format(
        "{} of the {} {} of {} are shown: the tree holds at most {} nodes. To reach the rest, connect again and "
        "open only the users and tables you need.",
        shown, rows, what, to_utf8(of), widgets::Nodes::kMaxCount)));
}

void VynTreeView::load_tables(Node& user)
{
    bool own = user.text() == m_UserName || m_IsDba;
    auto key = NodeKey { NodeKind::Table, false, !own }.text();
    auto tables = Database(m_Database).create_dynaset(kTablesQuery, Variant(to_upper(user.text())));
    auto rows = tables.record_count();
    // A table comes with its placeholder: one that cannot have it is not shown.
    auto shown = rows_that_fit(rows, 2, Load::AsManyAsFit);
    auto table_name = tables.field("TABLE_NAME");
    for (std::int16_t row = 0; row < shown; ++row) {
        add_placeholder(add_child(user, table_name.value().to_string(), key, key));
        tables.move_next();
    }
    tell_rows_left_out(shown, rows, "tables", user.text());
}

void VynTreeView::load_columns(Node& table)
{
    Database database(m_Database);
    auto owner = to_upper(parent_of(table)->text());
    auto name = to_upper(table.text());
    auto markers = read_markers(database, owner, name);
    auto columns = database.create_dynaset(kColumnsQuery, Variant(name), Variant(owner));
    auto rows = columns.record_count();
    auto shown = rows_that_fit(rows, 1, Load::Whole);
    auto column_name = columns.field("COLUMN_NAME");
    bool other_owner = NodeKey::parse(tag_of(table)).other_owner;
    for (std::int16_t row = 0; row < shown; ++row) {
        auto text = column_name.value().to_string();
        auto key = column_key(markers, text, other_owner);
        add_child(table, std::move(text), key, key);
        columns.move_next();
    }
    tell_rows_left_out(shown, rows, "columns", owner + u"." + name);
}

void VynTreeView::LoadStoredProcedureChildren(Node& node)
{
    if (node.children() > 0)
        return;
    if (tag_of(node) == kPackageTag)
        load_procedures(node);
    else
        load_arguments(node);
}

void VynTreeView::load_procedures(Node& package)
{
    release_stale_subprograms();
    auto description = Database(m_Database).describe(package.text());
    if (checked(description).get("Type").to_int32() != tarvex::object_type::package) {
        if (m_site)
            m_site->message_box(u"is not package");
        return;
    }
    auto list = attribute_value(*description, u"subprograms").to_object();
    auto count = checked(list).get("Count").to_int32();
    auto shown = rows_that_fit(count, 2, Load::AsManyAsFit);
    for (std::int16_t position = 0; position < shown; ++position) {
        auto entry = list_entry(*list, position);
        add_placeholder(
            add_child(package, checked(entry).get("Name").to_string(), NodeKey { NodeKind::Procedure }.text()));
    }
    m_Subprograms = list;
    m_SubprogramsPackage = Ref<Node>(&package);
    tell_rows_left_out(shown, count, "procedures", package.text());
}

// A procedure reads the list of its own package only, so a list whose package node left the tree
// is never read again: it goes before the next package is described, and two lists of thousands of
// subprograms are not held at once.
void VynTreeView::release_stale_subprograms()
{
    if (m_SubprogramsPackage && !m_SubprogramsPackage->in_tree()) {
        m_Subprograms = nullptr;
        m_SubprogramsPackage = nullptr;
    }
}

Ref<Dispatch> VynTreeView::subprogram_description(Node& procedure)
{
    auto package = procedure.parent();
    if (!package || tag_of(*package) != kPackageTag)
        return nullptr;
    auto list = m_Subprograms;
    if (!list || m_SubprogramsPackage != package) {
        auto description = Database(m_Database).describe(package->text());
        list = attribute_value(checked(description), u"subprograms").to_object();
    }
    // The k-th node of a name stands for the k-th subprogram of that name: overloads keep the
    // package's order.
    auto wanted = Overloads().of(procedure).number;
    auto count = checked(list).get("Count").to_int16();
    for (std::int16_t position = 0; position < count; ++position) {
        auto entry = list_entry(*list, position);
        if (checked(entry).get("Name").to_string() == procedure.text() && --wanted == 0)
            return entry->get("Value").to_object();
    }
    return nullptr;
}

void VynTreeView::load_arguments(Node& procedure)
{
    auto description = subprogram_description(procedure);
    if (!description)
        return;
    auto arguments = attribute_value(*description, u"Arguments").to_object();
    auto count = checked(arguments).get("Count").to_int32();
    auto shown = rows_that_fit(count, 1, Load::Whole);
    for (std::int16_t position = 0; position < shown; ++position) {
        auto entry = list_entry(*arguments, position);
        auto argument = checked(entry).invoke(kDispIdValue, InvokeKind::PropertyGet, {}).to_object();
        auto& details = checked(argument);
        auto text = joined_text(attribute_value(details, u"name")) + u" "
            + joined_text(attribute_value(details, u"IO mode")) + u" " + type_text(details);
        add_child(procedure, std::move(text), kArgumentKey);
    }
    tell_rows_left_out(shown, count, "arguments", procedure.text());
}

// The type code's name, or where the code has none the server's own name of the type (a date,
// a boolean, a polymorphic argument), so that no argument shows a blank type.
String VynTreeView::type_text(Dispatch& argument)
{
    auto name = DataTypeName(attribute_value(argument, u"DataType").to_int16());
    if (name.empty())
        name = joined_text(optional_attribute_value(argument, u"type name"));
    return name;
}

String VynTreeView::DataTypeName(std::int16_t code)
{
    return ascii(tarvex::type_name(code));
}

}
