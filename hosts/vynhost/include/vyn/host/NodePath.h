#pragma once

#include "vyn/runtime/String.h"
#include "vyn/runtime/Unknown.h"
#include "vyn/widgets/Node.h"
#include "vyn/widgets/TreeView.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace vyn::host {

// How a script names a node: "#N" for the node at index N, else the node texts from the top
// level down joined by "/", with "\/" for a slash and "\\" for a backslash inside a text.
struct NodePath {
    std::optional<std::int32_t> index;
    std::vector<String> texts;
    friend bool operator==(const NodePath&, const NodePath&) = default;
};

// Raises errc::invalid_argument for a backslash that starts no escape.
NodePath parse_node_path(StringView path);

// The node a path names, or none; where siblings share a text the first in child order is meant.
Ref<widgets::Node> lookup_node(const widgets::TreeView& tree, const NodePath& path);
// The node a path names; raises errc::element_not_found when it names none.
Ref<widgets::Node> find_node(const widgets::TreeView& tree, StringView path);

}
