#pragma once

#include <cstdint>

namespace vyn::widgets {

class Node;

// The listener of a TreeView's events (the control that owns the widget). Every event is raised on
// the caller's thread before the operation that raised it returns; a handler may change the tree.
// What a handler throws stops at the widget and goes to its error sink.
class TreeViewEvents {
public:
    virtual ~TreeViewEvents() = default;

    // The node was opened (its Expanded became true).
    virtual void expand(Node&) { }
    // The user clicked the node; it is already the highlighted node.
    virtual void node_click(Node&) { }
    // A mouse button was released over the tree; x and y in twips from its top left corner.
    virtual void mouse_up(std::int16_t& /*button*/, std::int16_t& /*shift*/, float& /*x*/, float& /*y*/) { }
};

}
