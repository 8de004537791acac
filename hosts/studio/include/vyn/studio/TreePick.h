#pragma once

#include "vyn/runtime/String.h"
#include "vyn/studio/Statement.h"

#include <QString>

namespace vyn::widgets {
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

// What an action did, from the counts before and after it: "Loaded 4 columns", then what is
// ticked; empty when nothing changed and nothing is ticked.
QString describe_change(const NodeCounts& before, const NodeCounts& after);

// The ticked tables under each user, in the tree's order, with their ticked columns.
std::vector<PickedTable> picked_tables(const widgets::TreeView& tree);

QString to_qstring(StringView text);

}
