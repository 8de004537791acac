#pragma once

#include "vyn/runtime/String.h"
#include "vyn/studio/Statement.h"

#include <QString>

namespace vyn::widgets {
class Node;
class TreeView;
}

namespace vyn::studio {

// How many nodes of each kind the tree holds, and how many of them are ticked.
struct NodeCounts {
    int users = 0;
    int tables = 0;
    int columns = 0;
    int packages = 0;
    int procedures = 0;
    int arguments = 0;
    int ticked_tables = 0;
    int ticked_columns = 0;
    int ticked_packages = 0;
    int ticked_procedures = 0;
};

NodeCounts count_nodes(const widgets::TreeView& tree);

// The names of the users, tables, columns, packages and procedures the tree has loaded.
QStringList loaded_names(const widgets::TreeView& tree);

// What an action did, from the counts before and after it: "Loaded 4 columns", then what is
// ticked; empty when nothing changed and nothing is ticked.
QString describe_change(const NodeCounts& before, const NodeCounts& after);

// The ticked tables under each user, in the tree's order, with their ticked columns.
std::vector<PickedTable> picked_tables(const widgets::TreeView& tree);

QString to_qstring(StringView text);

// What a node stands for, by the tags the control gives: its owner, table and own name where it
// has them ("User", "Table", "Column"); Other for the rest.
struct NodeName {
    enum class Kind { Other, User, Table, Column };
    Kind kind = Kind::Other;
    QString owner;
    QString table;
    QString name;
    // A column's key marker as its tag shows it: "primary key", "foreign key", "check", or empty.
    QString marker;
    bool other_owner = false;
};

NodeName name_of(const widgets::Node& node);

// The node's name as SQL takes it: owner, table and column, each quoted where needed.
QString qualified_name(const NodeName& name);

// Whether a table node holds columns that are not ticked (or is not ticked itself).
bool has_unticked_columns(const widgets::Node& table);

bool is_ticked_table(const widgets::Node& node);

// The names of a table node's ticked columns, in the tree's order.
QStringList ticked_columns(const widgets::Node& table);

// A node by the texts of the nodes from the top level down to it.
using NodePath = QStringList;

NodePath path_of(const widgets::Node& node);

// What the user has opened and ticked in a tree, by the nodes' paths, to be played again on a
// tree loaded anew.
struct TreeState {
    struct Table {
        NodePath path;
        QStringList columns;
        // Every column ticked: the table is ticked again as a whole, new columns with it.
        bool whole = false;
    };
    // Parents before their children.
    std::vector<NodePath> expanded;
    std::vector<Table> ticked;
};

TreeState tree_state(const widgets::TreeView& tree);

}
