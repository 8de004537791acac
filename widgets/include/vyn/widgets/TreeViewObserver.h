#pragma once

#include <cstdint>

namespace vyn::widgets {

class Node;

enum class NodeAttribute : std::uint8_t { Text, Image, Tag };

// A view that mirrors a TreeView. Rows are 0-based positions among siblings; a null parent is the
// top level. Each structural change comes as a pair, "about to" before and the change after, as
// item models want them; between the two, TreeView::announced_children tells the old count, after
// the second the new one. Observers must not change the tree from a notification (that raises an
// error); what they throw goes to the widget's error sink.
//
// Insertions are coalesced while an update batch is open (and during every event): the nodes
// added under one parent become one insertion at the end of the batch, and what happens to such a
// node before then (its children, attributes and expanded state) is not notified: it is read from
// the node when its insertion arrives. Any other notification first announces the insertions
// gathered so far. The nodes of an insertion are always in the tree already, after the last
// announced child of their parent.
class TreeViewObserver {
public:
    virtual ~TreeViewObserver() = default;

    // Rows [first_row, first_row + count) of parent are about to appear.
    virtual void nodes_about_to_be_inserted(Node* /*parent*/, std::int16_t /*first_row*/, std::int16_t /*count*/) { }
    // Those rows have appeared, each with the children it has now.
    virtual void nodes_inserted(Node* /*parent*/, std::int16_t /*first_row*/, std::int16_t /*count*/) { }
    // The node and its subtree are about to go; the node is still in place.
    virtual void node_about_to_be_removed(Node&) { }
    // The node that was at row of parent is gone, with its subtree.
    virtual void node_removed(Node* /*parent*/, std::int16_t /*row*/, Node&) { }
    virtual void nodes_about_to_be_cleared() { }
    // Every node is gone.
    virtual void nodes_cleared() { }
    virtual void node_changed(Node&, NodeAttribute) { }
    virtual void expanded_changed(Node&) { }
    // The highlighted node is now this one, or none.
    virtual void selected_changed(Node* /*selected*/) { }
    virtual void border_style_changed(std::int32_t /*style*/) { }
    virtual void size_changed(float /*width*/, float /*height*/) { }
};

}
