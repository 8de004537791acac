/*
 * Keeps a tree's properties and selection and tells observers about changes, while user input goes
 * to a separate event handler. Inserted nodes are not announced one by one: they gather per parent
 * in m_pending until a batch ends or another change has to be reported. Most changes go through
 * notify, which flushes those insertions first, and then through deliver, which calls the
 * observers. Exceptions from observers and event handlers end in report, so they do not reach the
 * code that made the change.
 */
#include "vyn/widgets/TreeView.h"

#include "vyn/runtime/Error.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

namespace vyn::widgets {

namespace {

void check_size(float twips, std::string_view name)
{
    // NaN compares false with 0, so the sign test alone would let it through.
    if (!std::isfinite(twips) || twips < 0)
        throw Error(errc::invalid_argument, fmt::format("{} must be a size of 0 twips or more", name));
}

}

TreeView::TreeView() = default;

TreeView::~TreeView() = default;

void TreeView::set_border_style(std::int32_t style)
{
    if (style != 0 && style != 1)
        throw Error(errc::invalid_argument, fmt::format("BorderStyle {} is not 0 (none) or 1 (fixed single)", style));
    // Runs before the equality test, so even setting the current value is subject to the
    // mutability check.
    check_mutable();
    if (m_border_style == style)
        return;
    m_border_style = style;
    notify([style](TreeViewObserver& observer) { observer.border_style_changed(style); });
}

void TreeView::set_width(float twips)
{
    check_size(twips, "Width");
    check_mutable();
    if (m_width == twips)
        return;
    m_width = twips;
    notify([this](TreeViewObserver& observer) { observer.size_changed(m_width, m_height); });
}

void TreeView::set_height(float twips)
{
    check_size(twips, "Height");
    check_mutable();
    if (m_height == twips)
        return;
    m_height = twips;
    notify([this](TreeViewObserver& observer) { observer.size_changed(m_width, m_height); });
}

void TreeView::add_observer(TreeViewObserver& observer)
{
    m_observers.push_back(&observer);
}

void TreeView::remove_observer(TreeViewObserver& observer) noexcept
{
    auto found = std::find(m_observers.begin(), m_observers.end(), &observer);
    if (found == m_observers.end())
        return;
    // A delivery may be walking the list by index, and erasing would shift the next observer into
    // a visited place. The slot is nulled instead and swept up when the outermost delivery ends.
    if (m_notify_depth > 0)
        *found = nullptr;
    else
        m_observers.erase(found);
}

void TreeView::end_update() noexcept
{
    if (m_batch_depth == 0)
        return;
    // Batches nest, and only the outermost end announces what was gathered. The depth is already 0
    // when observers are called.
    if (--m_batch_depth == 0)
        flush_insertions();
}

void TreeView::user_expand(Node& node)
{
    check_own(node);
    node.set_expanded(true);
}

void TreeView::user_collapse(Node& node)
{
    check_own(node);
    node.set_expanded(false);
}

void TreeView::user_click(Node& node)
{
    check_own(node);
    // Selects before raising the event, so the click handler already sees the new selection.
    node.set_selected(true);
    raise_node_event(node, &TreeViewEvents::node_click);
}

void TreeView::user_mouse_up(std::int16_t button, std::int16_t shift, float x, float y)
{
    check_mutable();
    if (!m_events)
        return;
    try {
        m_events->mouse_up(button, shift, x, y);
    } catch (...) {
        report(std::current_exception());
    }
}

void TreeView::raise_not_own(const Node& node)
{
    throw Error(errc::element_not_found,
        node.in_tree() ? "the node belongs to another tree" : "the node is no longer in the tree");
}

void TreeView::raise_immutable()
{
    throw Error(errc::action_not_supported, "the tree cannot be changed from inside a change notification");
}

void TreeView::raise_node_event(Node& node, void (TreeViewEvents::*event)(Node&)) noexcept
{
    if (!m_events)
        return;
    // The handler may remove the node, so a reference is held across the call. Being declared
    // first, it is released last, after the batch has ended.
    Ref<Node> keep(&node);
    UpdateBatch batch(*this);
    try {
        (m_events->*event)(node);
    } catch (...) {
        report(std::current_exception());
    }
}

void TreeView::report(std::exception_ptr error) noexcept
{
    if (!m_error_sink)
        return;
    try {
        m_error_sink(std::move(error));
    } catch (...) {
        // The sink is the last stop; what it throws has nowhere to go.
    }
}

// Announces what was inserted before, so that every observer sees the changes in order.
template<class Call>
void TreeView::notify(Call call) noexcept
{
    flush_insertions();
    deliver(call);
}

template<class Call>
void TreeView::deliver(Call call) noexcept
{
    // Deliveries can nest when an observer's call leads to another one. The depth tells the inner
    // ones to leave null slots alone, since an outer loop still indexes the same vector.
    ++m_notify_depth;
    // Indexed: an observer added meanwhile is called too, a removed one leaves a null slot.
    for (std::size_t i = 0; i < m_observers.size(); ++i) {
        if (!m_observers[i])
            continue;
        try {
            call(*m_observers[i]);
        } catch (...) {
            // One failing observer does not keep the later ones from being called.
            report(std::current_exception());
        }
    }
    if (--m_notify_depth == 0)
        std::erase(m_observers, nullptr);
}

void TreeView::flush_insertions() noexcept
{
    if (m_pending_parents.empty())
        return;
    ++m_announcement;
    // Points into m_pending, whose entries are erased below, so it must not outlive this flush.
    m_last_pending = nullptr;
    for (Node* parent : std::exchange(m_pending_parents, {})) {
        // Copied because the entry is erased before the second delivery uses the values.
        PendingInsert insertion = m_pending.find(parent)->second;
        deliver([&](TreeViewObserver& observer) {
            observer.nodes_about_to_be_inserted(parent, insertion.first_row, insertion.count);
        });
        // Erased between the two deliveries so that announced_children leaves the new nodes out
        // during the first and counts them during the second.
        m_pending.erase(parent);
        deliver(
            [&](TreeViewObserver& observer) { observer.nodes_inserted(parent, insertion.first_row, insertion.count); });
    }
}

void TreeView::drop_insertions() noexcept
{
    m_pending.clear();
    m_pending_parents.clear();
    ++m_announcement;
    m_last_pending = nullptr;
}

// Child count as observers know it: with 5 children of which 3 are pending, the result is 2. A
// null parent stands for the top level.
std::int16_t TreeView::announced_children(const Node* parent) const noexcept
{
    std::size_t all = parent ? parent->m_children.size() : m_nodes.m_top_level.size();
    auto pending = m_pending.find(parent);
    return static_cast<std::int16_t>(all - (pending == m_pending.end() ? 0 : pending->second.count));
}

// A load adds its nodes under one parent: the last parent's entry is the one the next node wants.
void TreeView::pend_first_of_parent(const Node& node)
{
    // A new entry starts at count 0 and is raised to 1 below; an existing one keeps its first row
    // and only grows. The parent list records the order in which parents are announced.
    auto [found, fresh] = m_pending.try_emplace(node.m_parent, PendingInsert { node.m_row, 0 });
    if (fresh)
        m_pending_parents.push_back(node.m_parent);
    m_last_pending_parent = node.m_parent;
    m_last_pending = &found->second;
    ++m_last_pending->count;
}

void TreeView::node_changed(Node& node, NodeAttribute attribute) noexcept
{
    // Observers have not heard of a pending node yet, so its changes are not reported and do not
    // force a flush.
    if (announced(node))
        notify([&node, attribute](TreeViewObserver& observer) { observer.node_changed(node, attribute); });
}

void TreeView::expanded_changed(Node& node) noexcept
{
    if (announced(node))
        notify([&node](TreeViewObserver& observer) { observer.expanded_changed(node); });
}

void TreeView::select(Node* node) noexcept
{
    if (m_selected == node)
        return;
    // Set before notifying, so observers that query the tree find the new selection. A null node
    // clears it.
    m_selected = node;
    notify([node](TreeViewObserver& observer) { observer.selected_changed(node); });
}

void TreeView::node_about_to_be_removed(Node& node) noexcept
{
    // Flushes pending insertions, so observers learn of a node before they are told it is going.
    notify([&node](TreeViewObserver& observer) { observer.node_about_to_be_removed(node); });
}

void TreeView::node_removed(Node* parent, std::int16_t row, Node& node) noexcept
{
    // Asks whether the selected node is still in the tree instead of comparing it with the removed
    // one, so a selection lost along with another node is noticed too. It is cleared before
    // observers hear of the removal, and they are told of the lost selection afterwards.
    bool highlight_lost = m_selected && !m_selected->in_tree();
    if (highlight_lost)
        m_selected = nullptr;
    deliver([&](TreeViewObserver& observer) { observer.node_removed(parent, row, node); });
    if (highlight_lost)
        deliver([](TreeViewObserver& observer) { observer.selected_changed(nullptr); });
}

void TreeView::nodes_about_to_be_cleared() noexcept
{
    // Bypasses notify: announcing pending nodes just before they are cleared would be wasted work.
    deliver([](TreeViewObserver& observer) { observer.nodes_about_to_be_cleared(); });
}

void TreeView::nodes_cleared() noexcept
{
    // Pending entries refer to nodes that are now gone, so they are discarded unannounced before
    // observers are called.
    drop_insertions();
    m_selected = nullptr;
    deliver([](TreeViewObserver& observer) { observer.nodes_cleared(); });
}

}
