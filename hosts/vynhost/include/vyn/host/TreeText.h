#pragma once

#include "vyn/runtime/String.h"
#include "vyn/widgets/TreeView.h"

#include <cstdint>
#include <string>

namespace vyn::host {

// A text as one line shows it (UTF-8): a newline becomes "\n" and a backslash "\\".
std::string escape_line_text(StringView text);

// One node's line: "#<index> <two spaces per depth><text> [<image key>] {<tag>}" and a newline;
// the top level has depth 0.
std::string tree_line(std::int32_t index, std::size_t depth, StringView text, StringView image, StringView tag);

// Every node of the tree, one line each, depth first with each node's children in their order.
std::string tree_text(const widgets::TreeView& tree);

}
