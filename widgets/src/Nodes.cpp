/*
 * Owns the nodes of a tree and keeps four structures in step. m_slots holds the references in
 * order of adding, m_positions converts between slots and 1-based positions, the sibling lists
 * give the shape, and m_keys finds nodes by key. Adding checks first, then creates the node, links
 * it and tells the view last. Removing tells the view before and after, and leaves empty slots
 * behind, so that later nodes need no renumbering until compact_when_sparse() closes the gaps.
 */
#include "vyn/widgets/Nodes.h"

#include "vyn/runtime/Error.h"
#include "vyn/widgets/TreeView.h"

#include "NodePool.h"

#include <fmt/format.h>

namespace vyn::widgets {

namespace {

void check_relationship(std::int16_t relationship)
{
    if (relationship != tvwChild)
        throw Error(errc::invalid_argument,
            fmt::format("relationship {} is not supported: a node is added as a child (tvwChild = {})", relationship,
                tvwChild));
}

// The cast would drop high bits; check_room() limits the number of nodes before one is added.
std::int16_t narrow(std::size_t count)
{
    return static_cast<std::int16_t>(count);
}

}

// Callers may still hold nodes, and those must not keep a pointer to the dying tree. Unlike
// clear(), this tells the view nothing.
Nodes::~Nodes()
{
    detach_all();
}

Ref<Node> Nodes::add(NodeDescription description)
{
    return insert(nullptr, std::move(description));
}

Ref<Node> Nodes::add(Node& relative, std::int16_t relationship, NodeDescription description)
{
    check_relationship(relationship);
    m_view.check_own(relative);
    return insert(&relative, std::move(description));
}

Ref<Node> Nodes::add(StringView relative_key, std::int16_t relationship, NodeDescription description)
{
    check_relationship(relationship);
    // A node found in m_keys belongs to this tree, so no ownership check is needed here.
    return insert(relative_by_key(relative_key), std::move(description));
}

void Nodes::clear()
{
    m_view.check_mutable();
    m_view.nodes_about_to_be_cleared();
    detach_all();
    m_view.nodes_cleared();
}

void Nodes::remove(std::int16_t index)
{
    m_view.check_mutable();
    Ref<Node> node = item(index);
    m_view.node_about_to_be_removed(*node);
    // Read now, because take_subtree() detaches the node and resets both.
    Node* parent = node->m_parent;
    std::int16_t row = node->m_row;
    auto& siblings = parent ? parent->m_children : m_top_level;
    // Rows stay dense: with rows 0 to 3, removing row 1 turns rows 2 and 3 into 1 and 2.
    siblings.erase(static_cast<std::size_t>(row));
    for (auto i = static_cast<std::size_t>(row); i < siblings.size(); ++i)
        siblings[i]->m_row = narrow(i);
    // Held until the observers have been told: a view may still look at the removed nodes.
    auto removed = take_subtree(*node);
    compact_when_sparse();
    m_view.node_removed(parent, row, *node);
}

Ref<Node> Nodes::item(std::int16_t index) const
{
    if (index < 1 || index > count())
        throw Error(errc::index_out_of_bounds,
            fmt::format("{}: no node at position {} (the tree holds {})", standard_message(errc::index_out_of_bounds),
                index, count()));
    return m_slots[slot_at(index)];
}

Ref<Node> Nodes::top_level(std::int16_t row) const
{
    if (row < 0 || row >= top_level_count())
        throw Error(errc::index_out_of_bounds, fmt::format("no top-level node at row {}", row));
    return Ref<Node>(m_top_level[static_cast<std::size_t>(row)]);
}

Ref<Node> Nodes::add_child(Node& parent, String&& text, std::optional<StringView> image, std::optional<StringView> tag)
{
    m_view.check_own(parent);
    check_room();
    auto node = new_node(&parent, std::move(text), image, tag);
    link(*node);
    return node;
}

Ref<Node> Nodes::insert(Node* parent, NodeDescription&& description)
{
    check_room();
    // An empty key counts as none, so many nodes may have one. A duplicate is refused before a
    // node is made, which leaves the tree unchanged.
    bool keyed = description.key && !description.key->empty();
    if (keyed && m_keys.contains(*description.key))
        throw Error(
            errc::invalid_argument, fmt::format("the key \"{}\" is not unique in the tree", to_utf8(*description.key)));

    auto node = new_node(parent, description.text ? std::move(*description.text) : String(), description.image, {});
    if (keyed) {
        // The map takes its copy before the next line moves the key away.
        m_keys.emplace(*description.key, node.get());
        node->m_key = std::make_unique<const String>(std::move(*description.key));
    }
    link(*node);
    return node;
}

void Nodes::check_room() const
{
    m_view.check_mutable();
    if (count() == kMaxCount)
        raise_full();
}

void Nodes::raise_full()
{
    throw Error(errc::overflow,
        fmt::format(
            "{}: the tree already holds {} nodes, the most it can", standard_message(errc::overflow), kMaxCount));
}

// Here, where the nodes are made, so that making one takes its block inline.
void* Node::operator new(std::size_t size)
{
    // The pool's free list does not record sizes, so every block must be of one size; a larger
    // class derived from Node could get a block too small for it.
    return NodePool::take(size);
}

void Node::operator delete(void* node, std::size_t size) noexcept
{
    NodePool::give_back(node, size);
}

inline Ref<Node> Nodes::new_node(
    Node* parent, String&& text, std::optional<StringView> image, std::optional<StringView> tag)
{
    return Ref<Node>::adopt(new Node(m_view, parent, std::move(text), image, tag));
}

// Puts a new node last among its siblings and in the order of adding, and tells the view.
inline void Nodes::link(Node& node)
{
    auto& siblings = node.m_parent ? node.m_parent->m_children : m_top_level;
    siblings.push_back(&node);
    node.m_row = narrow(siblings.size() - 1);
    // Both append in the same step, so the number from m_positions is also the node's place in
    // m_slots.
    node.m_slot = static_cast<std::uint32_t>(m_positions.append());
    m_slots.emplace_back(&node);
    // Last, so that an observer finds row, slot and key already in place.
    m_view.node_inserted(node);
}

Node* Nodes::relative_by_key(StringView key) const
{
    auto found = m_keys.find(String(key));
    if (found == m_keys.end())
        throw Error(errc::element_not_found,
            fmt::format("{}: no node has the key \"{}\"", standard_message(errc::element_not_found), to_utf8(key)));
    return found->second;
}

// Counts live slots only: with slots 0 to 3 and slot 1 empty, the node in slot 3 has position 3.
std::int16_t Nodes::position_of(const Node& node) const noexcept
{
    return narrow(m_positions.position(node.m_slot));
}

// Remembers the last lookup, so that a loop over rising indices moves on from slot to slot instead
// of searching m_positions each time. A cursor index of 0 means none. The index must lie within 1
// to count(), as item() ensures.
std::size_t Nodes::slot_at(std::int16_t index) const noexcept
{
    std::size_t slot = 0;
    if (m_cursor_index > 0 && index == m_cursor_index)
        slot = m_cursor_slot;
    else if (m_cursor_index > 0 && index == m_cursor_index + 1) {
        slot = m_cursor_slot + 1;
        // Steps over removed nodes. With slots 2 and 3 empty, going from position 2 in slot 1 to
        // position 3 ends at slot 4. A live slot must follow, or this would run off the end.
        while (!m_slots[slot])
            ++slot;
    } else {
        slot = m_positions.slot_at(static_cast<std::size_t>(index));
    }
    m_cursor_index = index;
    m_cursor_slot = slot;
    return slot;
}

// Takes the node and its descendants out of the tree and returns them, keeping them alive for the
// notification that follows. Their slots stay empty; the later nodes keep theirs.
std::vector<Ref<Node>> Nodes::take_subtree(Node& top)
{
    std::vector<Ref<Node>> removed;
    removed.push_back(std::move(m_slots[top.m_slot]));
    // The vector doubles as the queue: children are appended while it is walked, so a node comes
    // before its descendants. It is walked by index because appending may move its elements.
    for (std::size_t next = 0; next < removed.size(); ++next) {
        Node& node = *removed[next];
        for (Node* child : node.m_children)
            removed.push_back(std::move(m_slots[child->m_slot]));
        m_positions.erase(node.m_slot);
    }
    // Later positions have shifted, so the remembered pair may no longer match.
    m_cursor_index = 0;
    // A second pass, since detach() clears the child lists and slot numbers that the first one
    // reads.
    for (auto& node : removed) {
        if (!node->key().empty())
            m_keys.erase(node->key());
        node->detach();
    }
    return removed;
}

// Once most slots are empty, the live nodes move up into a dense order again: a cost of the
// slots' number, paid after at least as many removals.
void Nodes::compact_when_sparse()
{
    // With 100 live nodes, compaction starts at 264 slots; the 64 keeps small trees from
    // compacting over and over.
    if (m_slots.size() < 2 * m_positions.live() + 64)
        return;
    // Keeps the order, so positions stay the same and only slot numbers change; the nodes,
    // m_positions and the cursor must all follow.
    std::erase(m_slots, nullptr);
    for (std::size_t slot = 0; slot < m_slots.size(); ++slot)
        m_slots[slot]->m_slot = static_cast<std::uint32_t>(slot);
    m_positions.reset(m_slots.size());
    m_cursor_index = 0;
}

void Nodes::detach_all() noexcept
{
    // Detaches while the slots still hold the nodes; clearing them may free those that nobody else
    // holds.
    for (auto& node : m_slots) {
        if (node)
            node->detach();
    }
    m_slots.clear();
    m_positions.reset(0);
    m_cursor_index = 0;
    m_top_level.clear();
    m_keys.clear();
}

}
