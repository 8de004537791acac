// The widget's headers first: a member of theirs is named like a Qt macro.
#include "vyn/widgets/Node.h"
#include "vyn/widgets/TreeView.h"

#include "vyn/studio/TreePick.h"

namespace vyn::studio {

namespace {

// Text that marks a placeholder node. Such a node adds nothing to the counts and is never taken as
// a ticked column, whatever its image key.
constexpr StringView kPlaceholder = u"DUMNOD";

bool contains(StringView text, StringView part)
{
    return text.find(part) != StringView::npos;
}

}

// The tick is read from the image key, which must equal one of the two keys exactly. The tag plays
// no part.
bool is_ticked_table(const widgets::Node& node)
{
    return node.image_key() == u"SelTable" || node.image_key() == u"rSelTable";
}

namespace {

// A substring match, unlike the exact one for tables, so a key with a prefix or suffix around
// SelCol counts too.
bool is_ticked_column(const widgets::Node& node)
{
    return contains(node.image_key(), u"SelCol") && node.text() != kPlaceholder;
}

// Kinds by the tags and image keys the control gives its nodes.
void count(const widgets::Node& node, NodeCounts& counts)
{
    const auto& tag = node.tag_text();
    const auto& key = node.image_key();
    if (node.text() == kPlaceholder)
        return;
    // The order of the tests matters: the tag is tried before the image key, so a node whose tag
    // contains Col is a column, and only one left over with the exact key Col is an argument.
    if (tag == u"User") {
        ++counts.users;
    } else if (tag == u"Table" || tag == u"rTable") {
        ++counts.tables;
        // The bool adds 0 or 1, so a ticked table raises both tables and ticked_tables.
        counts.ticked_tables += is_ticked_table(node);
    } else if (contains(tag, u"Col")) {
        ++counts.columns;
        counts.ticked_columns += is_ticked_column(node);
    } else if (tag == u"Package") {
        ++counts.packages;
        counts.ticked_packages += key == u"SelPackage";
    } else if (contains(key, u"Procedure")) {
        ++counts.procedures;
        counts.ticked_procedures += key == u"SelProcedure";
    } else if (key == u"Col") {
        ++counts.arguments;
    }
}

// Counts the node itself, then its whole subtree depth first.
void count_below(const widgets::Node& node, NodeCounts& counts)
{
    count(node, counts);
    for (std::int16_t row = 0; row < node.children(); ++row)
        count_below(*node.child_at(row), counts);
}

QString counted(int number, const char* one, const char* many)
{
    return QStringLiteral("%1 %2").arg(number).arg(QString::fromLatin1(number == 1 ? one : many));
}

template<class Each>
void each_child(const widgets::Node& node, Each each)
{
    for (std::int16_t row = 0; row < node.children(); ++row)
        each(*node.child_at(row));
}

}

QString to_qstring(StringView text)
{
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

NodeCounts count_nodes(const widgets::TreeView& tree)
{
    NodeCounts counts;
    const auto& nodes = tree.nodes();
    for (std::int16_t row = 0; row < nodes.top_level_count(); ++row)
        count_below(*nodes.top_level(row), counts);
    return counts;
}

QStringList loaded_names(const widgets::TreeView& tree)
{
    QStringList names;
    const auto& nodes = tree.nodes();
    // The root's text is the control's and an argument's holds its mode and type: no catalog names.
    for (std::int16_t i = 1; i <= nodes.count(); ++i) {
        auto node = nodes.item(i);
        bool named = !node->tag_text().empty() || contains(node->image_key(), u"Procedure");
        if (node->parent() && named && node->text() != kPlaceholder)
            names << to_qstring(node->text());
    }
    return names;
}

// Loaded kinds are differences between the two counts, while ticks are the totals in after. Going
// from 2 tables to 5 with one column ticked gives "Loaded 3 tables; ticked 1 column". A kind whose
// count fell or stayed the same is left out, and with no gain at all the text starts at the ticks.
QString describe_change(const NodeCounts& before, const NodeCounts& after)
{
    QStringList loaded;
    auto add = [&](int was, int is, const char* one, const char* many) {
        if (is > was)
            loaded << counted(is - was, one, many);
    };
    add(before.users, after.users, "user", "users");
    add(before.tables, after.tables, "table", "tables");
    add(before.columns, after.columns, "column", "columns");
    add(before.packages, after.packages, "package", "packages");
    add(before.procedures, after.procedures, "procedure", "procedures");
    add(before.arguments, after.arguments, "argument", "arguments");
    QStringList ticked;
    auto tick = [&](int number, const char* one, const char* many) {
        if (number > 0)
            ticked << counted(number, one, many);
    };
    tick(after.ticked_tables, "table", "tables");
    tick(after.ticked_columns, "column", "columns");
    tick(after.ticked_packages, "package", "packages");
    tick(after.ticked_procedures, "procedure", "procedures");
    QStringList parts;
    if (!loaded.isEmpty())
        parts << QStringLiteral("Loaded ") + loaded.join(QStringLiteral(", "));
    parts << (ticked.isEmpty() ? QStringLiteral("nothing ticked")
                               : QStringLiteral("ticked ") + ticked.join(QStringLiteral(", ")));
    return parts.join(QStringLiteral("; "));
}

// Owner and table come from the ancestors' texts, so a table needs a parent and a column a
// grandparent. Without them, or with another tag, only the name is filled in and the kind keeps
// its default.
NodeName name_of(const widgets::Node& node)
{
    NodeName name;
    name.name = to_qstring(node.text());
    const auto& tag = node.tag_text();
    auto parent = node.parent();
    if (tag == u"User") {
        name.kind = NodeName::Kind::User;
    } else if ((tag == u"Table" || tag == u"rTable") && parent) {
        name.kind = NodeName::Kind::Table;
        name.owner = to_qstring(parent->text());
        name.other_owner = tag.front() == u'r';
    } else if (contains(tag, u"Col") && parent && parent->parent()) {
        name.kind = NodeName::Kind::Column;
        name.table = to_qstring(parent->text());
        name.owner = to_qstring(parent->parent()->text());
        name.other_owner = tag.front() == u'r';
        // The marker letter follows the optional r: "pCol" is read at index 0 and "rfCol" at index
        // 1, giving primary key and foreign key. A plain "Col" yields C, which matches none and
        // leaves the marker empty. Index 1 exists because the tag contains Col.
        auto marker = tag[name.other_owner ? 1 : 0];
        name.marker = marker == u'p' ? QStringLiteral("primary key")
            : marker == u'f'         ? QStringLiteral("foreign key")
            : marker == u'c'         ? QStringLiteral("check")
                                     : QString();
    }
    return name;
}

// Empty parts are skipped, so a user gives one part, a table owner.table and a column
// owner.table.column. Each part passes through sql_identifier before the dots are added.
QString qualified_name(const NodeName& name)
{
    QStringList parts;
    for (const auto* part : { &name.owner, &name.table, &name.name })
        if (!part->isEmpty())
            parts << sql_identifier(*part);
    return parts.join(QLatin1Char('.'));
}

// An unticked table answers true without a look at its children. A ticked one with no children
// answers false, but a placeholder child makes it true.
bool has_unticked_columns(const widgets::Node& table)
{
    if (!is_ticked_table(table))
        return true;
    for (std::int16_t row = 0; row < table.children(); ++row)
        if (!is_ticked_column(*table.child_at(row)))
            return true;
    return false;
}

QStringList ticked_columns(const widgets::Node& table)
{
    QStringList columns;
    each_child(table, [&](const widgets::Node& column) {
        if (is_ticked_column(column))
            columns << to_qstring(column.text());
    });
    return columns;
}

NodePath path_of(const widgets::Node& node)
{
    NodePath path { to_qstring(node.text()) };
    // Walks up to the root and prepends, so the path runs from the outermost node down to this
    // one.
    for (auto parent = node.parent(); parent; parent = parent->parent())
        path.prepend(to_qstring(parent->text()));
    return path;
}

// Nodes by position: a node is added after its parent, so parents come first.
TreeState tree_state(const widgets::TreeView& tree)
{
    TreeState state;
    const auto& nodes = tree.nodes();
    // Positions in item() start at 1, hence the inclusive bound, while child rows start at 0.
    for (std::int16_t index = 1; index <= nodes.count(); ++index) {
        auto node = nodes.item(index);
        if (node->expanded())
            state.expanded.push_back(path_of(*node));
        // The last field is true when every child is a ticked column, which includes a ticked
        // table with no children.
        if (is_ticked_table(*node))
            state.ticked.push_back({ path_of(*node), ticked_columns(*node), !has_unticked_columns(*node) });
    }
    return state;
}

// Ticked tables are sought exactly two levels below the top-level nodes, in tree order. One with
// no ticked columns is still listed, with an empty column list.
std::vector<PickedTable> picked_tables(const widgets::TreeView& tree)
{
    std::vector<PickedTable> pick;
    const auto& nodes = tree.nodes();
    for (std::int16_t row = 0; row < nodes.top_level_count(); ++row)
        each_child(*nodes.top_level(row), [&](const widgets::Node& user) {
            each_child(user, [&](const widgets::Node& table) {
                if (!is_ticked_table(table))
                    return;
                pick.push_back({ to_qstring(user.text()), to_qstring(table.text()), ticked_columns(table) });
            });
        });
    return pick;
}

}
