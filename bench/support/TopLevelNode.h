#pragma once

#include "vyn/widgets/TreeView.h"

#include <cstdlib>

namespace vyn::bench {

// The node of a text below the tree's root (a user or a package). A tree without it means the
// measured path failed: the benchmark stops there.
inline widgets::Node& top_level_node(widgets::TreeView& tree, StringView text)
{
    for (auto node = tree.nodes().item(1)->child(); node; node = node->next()) {
        if (node->text() == text)
            return *node;
    }
    std::abort();
}

}
