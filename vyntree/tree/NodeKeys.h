#pragma once

#include "vyn/runtime/Error.h"
#include "vyn/runtime/String.h"
#include "vyn/widgets/Node.h"

#include "tree/NodeKey.h"

#include "tarvex/Types.h"

#include <unordered_map>
#include <utility>

namespace vyn::vyntree {

inline constexpr StringView kPlaceholderText = u"DUMNOD";

// The mode text of an IN OUT argument, in the argument nodes' texts.
inline const String kInOutMode = ascii(tarvex::mode_text(tarvex::ArgumentMode::InOut));

// The node's tag as text; the empty string when none was set.
inline const String& tag_of(const widgets::Node& node)
{
    return node.tag_text();
}

// The node's parent; a node at the top level raises 91, as reading a missing object would.
inline Ref<widgets::Node> parent_of(const widgets::Node& node)
{
    auto parent = node.parent();
    if (!parent)
        throw Error(errc::object_not_set);
    return parent;
}

// Which of the nodes of its text among its siblings a node is (from 1), and how many there are:
// the procedure nodes of a package's overloads, in the package's order.
struct Overload {
    std::int16_t number = 1;
    std::int16_t count = 1;
};

// The overloads of the children of one parent at a time, worked out for all of them at once, so
// that a scan over many procedure nodes of one package walks its children once.
class Overloads {
public:
    Overload of(const widgets::Node& node)
    {
        auto parent = node.parent();
        if (!parent)
            return {};
        if (parent.get() != m_parent)
            read_children(*parent);
        return m_overloads.at(&node);
    }

private:
    void read_children(const widgets::Node& parent)
    {
        m_parent = &parent;
        m_overloads.clear();
        std::unordered_map<String, std::int16_t> counts;
        for (auto child = parent.child(); child; child = child->next())
            ++counts[child->text()];
        std::unordered_map<String, std::int16_t> seen;
        for (auto child = parent.child(); child; child = child->next())
            m_overloads[child.get()] = { ++seen[child->text()], counts[child->text()] };
    }

    const widgets::Node* m_parent = nullptr;
    std::unordered_map<const widgets::Node*, Overload> m_overloads;
};

}
