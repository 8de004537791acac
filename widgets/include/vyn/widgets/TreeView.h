#pragma once

#include "vyn/widgets/Node.h"
#include "vyn/widgets/Nodes.h"
#include "vyn/widgets/TreeViewEvents.h"
#include "vyn/widgets/TreeViewObserver.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <unordered_map>
#include <vector>

namespace vyn::widgets {

// The tree view widget as a model: nodes, the highlighted node, border style and size, the
// events Expand, NodeClick and MouseUp for one listener, and change notifications for any
// number of observers (views). One thread. A handler or observer must not destroy the widget.
class TreeView {
public:
    using ErrorSink = std::function<void(std::exception_ptr)>;

    TreeView();
    // Nodes still referenced elsewhere are left out of the tree; no notification.
    ~TreeView();
    TreeView(const TreeView&) = delete;
    TreeView& operator=(const TreeView&) = delete;

    Nodes& nodes() noexcept { return m_nodes; }
    const Nodes& nodes() const noexcept { return m_nodes; }

    // 0 none, 1 fixed single (a new widget's).
    std::int32_t border_style() const noexcept { return m_border_style; }
    // Raises errc::invalid_argument for any other style.
    void set_border_style(std::int32_t style);
    // Size in twips.
    float width() const noexcept { return m_width; }
    float height() const noexcept { return m_height; }
    // A negative or non-finite size raises errc::invalid_argument.
    void set_width(float twips);
    void set_height(float twips);

    // The highlighted node, or none.
    Ref<Node> selected_node() const { return Ref<Node>(m_selected); }

    // The listener of the events, not owned; nullptr for none.
    void set_events(TreeViewEvents* events) noexcept { m_events = events; }
    // Gets what a listener or observer threw; the widget drops it when no sink is set.
    void set_error_sink(ErrorSink sink) { m_error_sink = std::move(sink); }

    // Observers are not owned; remove one before it dies.
    void add_observer(TreeViewObserver& observer);
    void remove_observer(TreeViewObserver& observer) noexcept;

    // Batches nest; insertions are announced when the outermost ends. Every event runs in one.
    void begin_update() noexcept { ++m_batch_depth; }
    void end_update() noexcept;
    // The children of parent (nullptr: the top level) that observers have been told of so far: all
    // of them, less those whose insertion is still to be announced. For item models.
    std::int16_t announced_children(const Node* parent) const noexcept;

    // The user's actions, as a view or a script host plays them. A node of another tree, or one
    // no longer in the tree, raises errc::element_not_found.
    // Expanded becomes true; Expand is raised when the node was not expanded before.
    void user_expand(Node& node);
    // Expanded becomes false; no event.
    void user_collapse(Node& node);
    // Highlights the node, then raises NodeClick.
    void user_click(Node& node);
    // Raises MouseUp; what the handler does to its arguments stays with it.
    void user_mouse_up(std::int16_t button, std::int16_t shift, float x, float y);

private:
    friend class Node;
    friend class Nodes;

    struct PendingInsert {
        std::int16_t first_row = 0;
        std::int16_t count = 0;
    };

    // Inline, with the raising out of line: a load checks for every node it adds.
    void check_own(const Node& node) const
    {
        if (node.m_tree != this)
            raise_not_own(node);
    }
    // Raises when called from inside a change notification.
    void check_mutable() const
    {
        if (m_notify_depth > 0)
            raise_immutable();
    }
    [[noreturn]] static void raise_not_own(const Node& node);
    [[noreturn]] static void raise_immutable();

    void raise_node_event(Node& node, void (TreeViewEvents::*event)(Node&)) noexcept;
    void report(std::exception_ptr error) noexcept;
    template<class Call>
    void notify(Call call) noexcept;
    template<class Call>
    void deliver(Call call) noexcept;
    void flush_insertions() noexcept;
    void drop_insertions() noexcept;

    // Whether observers have been told of the node's insertion.
    bool announced(const Node& node) const noexcept { return node.m_announcement != m_announcement; }
    // Inline for the node of a load that follows another under the same parent, or one whose
    // parent still waits for its own announcement.
    void node_inserted(Node& node)
    {
        node.m_announcement = m_announcement;
        // Inside a subtree still waiting for its announcement, the node comes with that subtree.
        if (!node.m_parent || announced(*node.m_parent)) {
            if (m_last_pending && m_last_pending_parent == node.m_parent)
                ++m_last_pending->count;
            else
                pend_first_of_parent(node);
        }
        if (m_batch_depth == 0)
            flush_insertions();
    }
    void pend_first_of_parent(const Node& node);
    void node_changed(Node& node, NodeAttribute attribute) noexcept;
    void expanded_changed(Node& node) noexcept;
    void select(Node* node) noexcept;
    void node_about_to_be_removed(Node& node) noexcept;
    void node_removed(Node* parent, std::int16_t row, Node& node) noexcept;
    void nodes_about_to_be_cleared() noexcept;
    void nodes_cleared() noexcept;

    Nodes m_nodes { *this };
    std::int32_t m_border_style = 1;
    float m_width = 0;
    float m_height = 0;
    Node* m_selected = nullptr;
    TreeViewEvents* m_events = nullptr;
    ErrorSink m_error_sink;
    // A removed observer leaves a null slot while notifications run; compacted afterwards.
    std::vector<TreeViewObserver*> m_observers;
    int m_notify_depth = 0;
    int m_batch_depth = 0;
    // Insertions to announce, by parent, and the parents in the order they first got a node.
    std::unordered_map<const Node*, PendingInsert> m_pending;
    std::vector<Node*> m_pending_parents;
    // The entry of the parent that got the last pending node, or nullptr.
    const Node* m_last_pending_parent = nullptr;
    PendingInsert* m_last_pending = nullptr;
    // The number of the next announcement: the nodes inserted since the last one carry it, so
    // that an announcement marks them all by counting up.
    std::uint64_t m_announcement = 1;
};

// An update batch for the life of a scope.
class UpdateBatch {
public:
    explicit UpdateBatch(TreeView& view) noexcept
        : m_view(view)
    {
        m_view.begin_update();
    }
    ~UpdateBatch() { m_view.end_update(); }
    UpdateBatch(const UpdateBatch&) = delete;
    UpdateBatch& operator=(const UpdateBatch&) = delete;

private:
    TreeView& m_view;
};

}
