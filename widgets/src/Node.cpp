/*
 * Implements what a node reports about itself and how a change to it reaches its TreeView. The
 * structure is read from m_parent, m_children and m_row, which Nodes maintains. The text setters
 * ask the view whether changes are allowed, store the value and then notify; without a tree they
 * just store it. Calls that depend on the structure need a node that is still in a tree.
 */
#include "vyn/widgets/Node.h"

#include "vyn/runtime/Error.h"
#include "vyn/widgets/TreeView.h"

namespace vyn::widgets {

namespace {

Ref<Node> at(const NodeList& nodes, std::size_t position)
{
    return position < nodes.size() ? Ref<Node>(nodes[position]) : Ref<Node>();
}

// Tells a text that was never set, an empty Variant, from one set to an empty string.
Variant text_if_put(const String& value, bool put)
{
    return put ? Variant(value) : Variant();
}

}

Variant Node::tag() const
{
    return text_if_put(m_tag, m_has_tag);
}

Variant Node::image() const
{
    return text_if_put(m_image, m_has_image);
}

const String& Node::no_text() noexcept
{
    static const String none;
    return none;
}

bool Node::selected() const noexcept
{
    return m_tree && m_tree->m_selected == this;
}

std::int16_t Node::index() const
{
    return tree().nodes().position_of(*this);
}

Ref<Node> Node::child() const
{
    // Called for its check alone: detach() empties m_children, so a removed node would otherwise
    // pass as childless.
    tree();
    return at(m_children, 0);
}

std::int16_t Node::children() const
{
    tree();
    return static_cast<std::int16_t>(m_children.size());
}

Ref<Node> Node::next() const
{
    return at(siblings(), static_cast<std::size_t>(m_row) + 1);
}

Ref<Node> Node::last_sibling() const
{
    // The list holds at least this node, so it has a last element.
    return Ref<Node>(siblings().back());
}

std::int16_t Node::row() const
{
    tree();
    return m_row;
}

Ref<Node> Node::child_at(std::int16_t row) const
{
    tree();
    if (row < 0 || static_cast<std::size_t>(row) >= m_children.size())
        throw Error(errc::index_out_of_bounds, "the node has no child at that row");
    return Ref<Node>(m_children[static_cast<std::size_t>(row)]);
}

void Node::set_text(String text)
{
    // An unchanged text returns before the check, so it passes even while the view refuses
    // changes.
    if (m_text == text)
        return;
    if (m_tree)
        m_tree->check_mutable();
    m_text = std::move(text);
    notify_changed(NodeAttribute::Text);
}

void Node::set_image(String key)
{
    put(m_image, m_has_image, std::move(key), NodeAttribute::Image);
}

void Node::set_tag(String tag)
{
    put(m_tag, m_has_tag, std::move(tag), NodeAttribute::Tag);
}

void Node::put(String& field, bool& put_before, String text, NodeAttribute attribute)
{
    // A first empty text still goes through, because it turns an unset field into a set one.
    if (put_before && field == text)
        return;
    if (m_tree)
        m_tree->check_mutable();
    field = std::move(text);
    put_before = true;
    notify_changed(attribute);
}

void Node::set_expanded(bool expanded)
{
    TreeView& view = tree();
    view.check_mutable();
    if (m_expanded == expanded)
        return;
    // Stored before the event, so that the handler sees the new state. Collapsing raises no event
    // here.
    m_expanded = expanded;
    if (expanded) {
        // The handler may remove this node; keep the object for the checks after it.
        Ref<Node> self(this);
        view.raise_node_event(*this, &TreeViewEvents::expand);
        // If the handler collapsed the node, that inner call has already told the view.
        if (!in_tree() || !m_expanded)
            return;
    }
    view.expanded_changed(*this);
}

// Deselecting a node that is not the selected one leaves the current selection alone.
void Node::set_selected(bool selected)
{
    TreeView& view = tree();
    view.check_mutable();
    if (selected)
        view.select(this);
    else if (view.m_selected == this)
        view.select(nullptr);
}

void Node::raise_out_of_tree()
{
    throw Error(errc::element_not_found, "the node is no longer in the tree");
}

const NodeList& Node::siblings() const
{
    const TreeView& view = tree();
    return m_parent ? m_parent->m_children : view.nodes().m_top_level;
}

void Node::notify_changed(NodeAttribute attribute)
{
    if (m_tree)
        m_tree->node_changed(*this, attribute);
}

// Cuts the links but keeps text, key, image and tag readable for whoever still holds the node.
void Node::detach() noexcept
{
    m_tree = nullptr;
    m_parent = nullptr;
    m_children.clear();
    m_slot = 0;
    m_row = 0;
    m_announcement = 0;
}

}
