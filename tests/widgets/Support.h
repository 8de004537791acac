/*
 * Turns a tree, its notifications and its events into strings and settable callbacks, so that a
 * test can compare a whole sequence in one expectation. The recorder holds the first half of an
 * insertion or clear and writes a line when the second half arrives; every other notification
 * becomes a line at once. A broken protocol does not fail here: it shows as odd wording in a line,
 * which then differs from what the test expects.
 */
#pragma once

#include "vyn/test/Errors.h"
#include "vyn/widgets/TreeView.h"

#include <gtest/gtest.h>
#include <string>

namespace vyn::widgets::test {

using vyn::test::expect_error;

inline std::string text_of(const Node* node)
{
    return node ? to_utf8(node->text()) : std::string("(top)");
}

// The tree as text, one line a node in display order: depth, text, image key, tag, expanded.
inline std::string dump(const TreeView& tree)
{
    std::string out;
    // The lambda takes itself as its first argument because it has no name of its own to recurse
    // with.
    auto visit = [&out](auto& self, const Node& node, int depth) -> void {
        // The tag is read as a string only when it is not empty. An expanded HALVO at depth 1 with
        // image User and no tag gives "  HALVO [User] {} +".
        out += std::string(static_cast<std::size_t>(depth) * 2, ' ') + to_utf8(node.text()) + " ["
            + to_utf8(node.image_key()) + "] {" + to_utf8(node.tag().is_empty() ? String() : node.tag().string()) + "}"
            + (node.expanded() ? " +" : "") + "\n";
        for (std::int16_t row = 0; row < node.children(); ++row)
            self(self, *node.child_at(row), depth + 1);
    };
    for (std::int16_t row = 0; row < tree.nodes().top_level_count(); ++row)
        visit(visit, *tree.nodes().top_level(row), 0);
    return out;
}

// Records every notification as a line of text. The two halves of an insertion or a clear make
// one line when they come in a pair that agrees with the tree's announced counts.
class RecordingObserver : public TreeViewObserver {
public:
    explicit RecordingObserver(TreeView& tree)
        : m_tree(tree)
    {
    }

    // Public so that a test can mix its own lines in and check their order against the
    // notifications.
    std::vector<std::string> lines;

    std::vector<std::string> take() { return std::exchange(lines, {}); }

    void nodes_about_to_be_inserted(Node* parent, std::int16_t first_row, std::int16_t count) override
    {
        m_inserting = insertion(parent, first_row, count);
        // Rows are added at the end, so before the insertion the announced count must equal
        // first_row. With one child announced and three to come, it is 1 here and 4 in
        // nodes_inserted.
        if (m_tree.announced_children(parent) != first_row)
            lines.push_back("announced too early: " + m_inserting);
    }
    void nodes_inserted(Node* parent, std::int16_t first_row, std::int16_t count) override
    {
        std::string line = insertion(parent, first_row, count);
        // The exchange stands first in the condition, so the held half is cleared even when the
        // pair does not match.
        if (line != std::exchange(m_inserting, {}) || m_tree.announced_children(parent) != first_row + count)
            line = "unpaired " + line;
        lines.push_back(line);
    }
    void node_about_to_be_removed(Node& node) override
    {
        lines.push_back(std::string("removing ") + text_of(&node) + (node.in_tree() ? "" : " (gone)"));
    }
    void node_removed(Node* parent, std::int16_t row, Node& node) override
    {
        lines.push_back("removed " + text_of(parent) + " " + std::to_string(row) + " " + text_of(&node)
            + (node.in_tree() ? " (still there)" : ""));
    }
    void nodes_about_to_be_cleared() override { m_clearing = true; }
    void nodes_cleared() override
    {
        lines.push_back(std::exchange(m_clearing, false) ? "cleared" : "unpaired cleared");
    }
    void node_changed(Node& node, NodeAttribute attribute) override
    {
        // Indexed by the enumerator's value, so the order must follow NodeAttribute.
        static const char* const names[] = { "text", "image", "tag" };
        lines.push_back("changed " + text_of(&node) + " " + names[static_cast<int>(attribute)]);
    }
    void expanded_changed(Node& node) override
    {
        lines.push_back("expanded " + text_of(&node) + (node.expanded() ? " true" : " false"));
    }
    void selected_changed(Node* selected) override { lines.push_back("selected " + text_of(selected)); }
    void border_style_changed(std::int32_t style) override { lines.push_back("border " + std::to_string(style)); }
    void size_changed(float width, float height) override
    {
        lines.push_back(
            "size " + std::to_string(static_cast<int>(width)) + "x" + std::to_string(static_cast<int>(height)));
    }

private:
    static std::string insertion(Node* parent, std::int16_t first_row, std::int16_t count)
    {
        return "inserted " + text_of(parent) + " " + std::to_string(first_row) + "+" + std::to_string(count);
    }

    // Held by reference, so the tree must outlive the recorder's use of it.
    TreeView& m_tree;
    std::string m_inserting;
    bool m_clearing = false;
};

// A listener whose handlers are set per test.
class Events : public TreeViewEvents {
public:
    // The defaults do nothing because calling an empty std::function throws.
    std::function<void(Node&)> on_expand = [](Node&) {};
    std::function<void(Node&)> on_click = [](Node&) {};
    std::function<void(std::int16_t&, std::int16_t&, float&, float&)> on_mouse_up
        = [](std::int16_t&, std::int16_t&, float&, float&) {};

    void expand(Node& node) override { on_expand(node); }
    void node_click(Node& node) override { on_click(node); }
    void mouse_up(std::int16_t& button, std::int16_t& shift, float& x, float& y) override
    {
        on_mouse_up(button, shift, x, y);
    }
};

inline NodeDescription text(const char16_t* value)
{
    return { .text = value };
}

}
