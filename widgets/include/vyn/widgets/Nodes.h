#pragma once

#include "vyn/runtime/String.h"
#include "vyn/runtime/Unknown.h"
#include "vyn/widgets/Node.h"
#include "vyn/widgets/PositionIndex.h"

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

namespace vyn::widgets {

class TreeView;

// The relationship of a new node to its relative: its last child. The only one the widget offers.
inline constexpr std::int16_t tvwChild = 4;

// What a new node starts with; an omitted key, text or image is left unset.
struct NodeDescription {
    std::optional<String> key;
    std::optional<String> text;
    std::optional<String> image;
};

// The node collection of a TreeView: positions 1 to count() in the order of adding, closing up
// after a removal. Counts and positions are 16-bit: the tree holds at most 32767 nodes. A removal
// costs the size of the removed subtree times log n, not a renumbering of the later nodes; reading
// the positions in turn, as a scan does, costs about as much as walking a vector.
class Nodes {
public:
    static constexpr std::int16_t kMaxCount = 32767;

    Nodes(const Nodes&) = delete;
    Nodes& operator=(const Nodes&) = delete;

    // Each add returns the new node. It raises errc::overflow when the tree is full and
    // errc::invalid_argument for a key another node has, and then adds nothing.

    // A new top-level node.
    Ref<Node> add(NodeDescription description = {});
    // A new last child of relative; relationship must be tvwChild.
    Ref<Node> add(Node& relative, std::int16_t relationship, NodeDescription description = {});
    // A new last child of the node with the key relative_key; raises errc::element_not_found when
    // no node has it.
    Ref<Node> add(StringView relative_key, std::int16_t relationship, NodeDescription description = {});
    // A new last child of parent without a key, with a text and, where given, an image key and a
    // tag: the node that add and set_tag make, for a load of thousands of rows. The text moves in.
    Ref<Node> add_child(
        Node& parent, String&& text, std::optional<StringView> image = {}, std::optional<StringView> tag = {});

    // Removes every node.
    void clear();
    // Removes the node at a position, with its subtree.
    void remove(std::int16_t index);
    // The node at a 1-based position; raises errc::index_out_of_bounds below 1 or past the last.
    Ref<Node> item(std::int16_t index) const;
    std::int16_t count() const noexcept { return static_cast<std::int16_t>(m_positions.live()); }

    // The top-level nodes in display order, for views.
    std::int16_t top_level_count() const noexcept { return static_cast<std::int16_t>(m_top_level.size()); }
    // Raises errc::index_out_of_bounds for a row that is not there.
    Ref<Node> top_level(std::int16_t row) const;

private:
    friend class Node;
    friend class TreeView;

    explicit Nodes(TreeView& view) noexcept
        : m_view(view)
    {
    }
    ~Nodes();

    Ref<Node> insert(Node* parent, NodeDescription&& description);
    void check_room() const;
    [[noreturn]] static void raise_full();
    Ref<Node> new_node(Node* parent, String&& text, std::optional<StringView> image, std::optional<StringView> tag);
    void link(Node& node);
    Node* relative_by_key(StringView key) const;
    std::int16_t position_of(const Node& node) const noexcept;
    std::size_t slot_at(std::int16_t index) const noexcept;
    std::vector<Ref<Node>> take_subtree(Node& top);
    void compact_when_sparse();
    void detach_all() noexcept;

    TreeView& m_view;
    // Every node in the order of adding; a removed node leaves an empty slot until the next
    // compaction.
    std::vector<Ref<Node>> m_slots;
    PositionIndex m_positions;
    // The last position read and its slot, so that reading the next one is a step forward.
    mutable std::int16_t m_cursor_index = 0;
    mutable std::size_t m_cursor_slot = 0;
    NodeList m_top_level;
    std::unordered_map<String, Node*> m_keys;
};

}
