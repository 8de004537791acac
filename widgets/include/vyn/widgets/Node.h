#pragma once

#include "vyn/runtime/String.h"
#include "vyn/runtime/Unknown.h"
#include "vyn/runtime/Variant.h"
#include "vyn/widgets/NodeList.h"
#include "vyn/widgets/TreeViewObserver.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace vyn::widgets {

class Nodes;
class TreeView;

// A node of a TreeView. The tree owns its nodes; a Ref held elsewhere keeps the object alive
// after the node left the tree (removed with its parent or alone, the tree cleared or destroyed).
// Such a node answers in_tree() false, keeps its key, text, tag and image, and raises
// errc::element_not_found for whatever needs the tree: navigation, expanding, highlighting.
class Node final : public Unknown {
public:
    bool in_tree() const noexcept { return m_tree != nullptr; }
    // The tree the node is in, or nullptr.
    TreeView* tree_view() const noexcept { return m_tree; }

    // Empty when the node was added without a key.
    const String& key() const noexcept { return m_key ? *m_key : no_text(); }
    const String& text() const noexcept { return m_text; }
    // The tag put, as a string; empty when none was put.
    Variant tag() const;
    // The image key put, as a string; empty when none was put.
    Variant image() const;
    // The image key, or the empty string when none was put. Inline, as the output scans read it
    // for every node.
    const String& image_key() const noexcept { return m_image; }
    // The tag, or the empty string when none was put.
    const String& tag_text() const noexcept { return m_tag; }
    bool expanded() const noexcept { return m_expanded; }
    // Whether this is the tree's highlighted node (not a tick of the control's own).
    bool selected() const noexcept;

    // The 1-based position in the order of adding; positions close up after a removal.
    std::int16_t index() const;
    // The parent, or none at the top level. Inline, as the output scans read it for every node.
    Ref<Node> parent() const
    {
        tree();
        return Ref<Node>(m_parent);
    }
    // The first child, or none.
    Ref<Node> child() const;
    std::int16_t children() const;
    // The next sibling, or none after the last.
    Ref<Node> next() const;
    // The last node among its siblings (itself when it is the last).
    Ref<Node> last_sibling() const;
    // The 0-based position among its siblings.
    std::int16_t row() const;
    // The child at a 0-based row; raises errc::index_out_of_bounds for a row it has not.
    Ref<Node> child_at(std::int16_t row) const;

    void set_text(String text);
    void set_image(String key);
    void set_tag(String tag);
    // Putting true on a node that is not expanded raises Expand for it before returning. The
    // handler may change the tree, this node's children included.
    void set_expanded(bool expanded);
    // true makes this the highlighted node (the only one); false clears the highlight when it is here.
    void set_selected(bool selected);

    // Nodes come from a pool of their own (every node has this one size: the class is final).
    static void* operator new(std::size_t size);
    static void operator delete(void* node, std::size_t size) noexcept;

private:
    friend class Nodes;
    friend class TreeView;

    // The image key and tag, where given, are copied in place.
    Node(TreeView& tree, Node* parent, String&& text, std::optional<StringView> image, std::optional<StringView> tag)
        : m_tree(&tree)
        , m_parent(parent)
        , m_has_tag(tag.has_value())
        , m_has_image(image.has_value())
        , m_text(std::move(text))
        , m_tag(tag ? String(*tag) : String())
        , m_image(image ? String(*image) : String())
    {
    }

    TreeView& tree() const
    {
        if (!m_tree)
            raise_out_of_tree();
        return *m_tree;
    }
    [[noreturn]] static void raise_out_of_tree();
    static const String& no_text() noexcept;
    const NodeList& siblings() const;
    void put(String& field, bool& put_before, String text, NodeAttribute attribute);
    void notify_changed(NodeAttribute attribute);
    void detach() noexcept;

    // The node's slot in the collection's order of adding (fewer than twice the most nodes).
    // First, so that it fills the room the base class leaves after its count.
    std::uint32_t m_slot = 0;
    TreeView* m_tree = nullptr;
    Node* m_parent = nullptr;
    NodeList m_children;
    // The announcement the node's insertion waits for while it waits in an open update batch
    // (TreeView::announced); 0 out of the tree.
    std::uint64_t m_announcement = 0;
    std::int16_t m_row = 0;
    bool m_expanded = false;
    // Whether a tag and an image key were put: either may be the empty string when put.
    bool m_has_tag = false;
    bool m_has_image = false;
    // Most nodes have none: a pointer, not a string, in every node.
    std::unique_ptr<const String> m_key;
    String m_text;
    // Held in the node, not shared: the output scans read them for every node. Empty when not put.
    String m_tag;
    String m_image;
};

}
