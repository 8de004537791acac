/*
 * Prints a tree as text, one line a node, with each node followed by its children two spaces
 * further in.
 */
#include "vyn/host/TreeText.h"

#include <fmt/format.h>
#include <vector>

namespace vyn::host {

std::string escape_line_text(StringView text)
{
    // Doubling backslashes keeps a line break, written as \n, apart from a backslash and an n in
    // the text itself.
    std::string line;
    for (char c : to_utf8(text)) {
        if (c == '\n')
            line += "\\n";
        else if (c == '\\')
            line += "\\\\";
        else
            line += c;
    }
    return line;
}

std::string tree_line(std::int32_t index, std::size_t depth, StringView text, StringView image, StringView tag)
{
    // Index 7 at depth 1 with text A, image B and tag C gives "#7   A [B] {C}": the empty string
    // is padded to two spaces.
    return fmt::format("#{} {:{}}{} [{}] {{{}}}\n", index, "", depth * 2, escape_line_text(text),
        escape_line_text(image), escape_line_text(tag));
}

std::string tree_text(const widgets::TreeView& tree)
{
    // An explicit stack: a tree may be one chain thousands of nodes deep.
    struct Pending {
        Ref<widgets::Node> node;
        std::size_t depth;
    };
    std::vector<Pending> pending;
    const auto& nodes = tree.nodes();
    // Pushed last to first, because the stack gives them back in reverse; the loop over the
    // children does the same.
    for (auto row = nodes.top_level_count(); row > 0; --row)
        pending.push_back({ nodes.top_level(static_cast<std::int16_t>(row - 1)), 0 });
    std::string text;
    while (!pending.empty()) {
        // Moved out before pop_back destroys the entry.
        auto [node, depth] = std::move(pending.back());
        pending.pop_back();
        text += tree_line(node->index(), depth, node->text(), node->image_key(), node->tag().to_string());
        for (auto row = node->children(); row > 0; --row)
            pending.push_back({ node->child_at(static_cast<std::int16_t>(row - 1)), depth + 1 });
    }
    return text;
}

}
