#pragma once

#include "vyn/widgets/TreeView.h"

#include <cstdlib>

namespace vyn::bench {

// The node of a text right below `parent`. A parent without it means the measured path failed:
// the benchmark stops there.
inline widgets::Node& child_node(widgets::Node& parent, StringView text)
{
    for (auto node = parent.child(); node; node = node->next()) {
        if (node->text() == text)
            return *node;
    }
    std::abort();
}

// The node of a text below the tree's root (a user or a package), as child_node.
inline widgets::Node& top_level_node(widgets::TreeView& tree, StringView text)
{
    return child_node(*tree.nodes().item(1), text);
}

}
