#pragma once

#include "vyn/runtime/Error.h"
#include "vyn/runtime/String.h"
#include "vyn/widgets/Node.h"

#include "tarvex/Types.h"

#include <array>
#include <unordered_map>
#include <utility>

namespace vyn::vyntree {

inline constexpr StringView kPlaceholderText = u"DUMNOD";

// What the scans look for, as views of a known length: a comparison with them rejects most keys
// on their size alone.
inline constexpr StringView kColumnKind = u"Col";
inline constexpr StringView kSelectedColumn = u"SelCol";
inline constexpr StringView kSelectedPackage = u"SelPackage";
inline constexpr StringView kSelectedProcedure = u"SelProcedure";
inline constexpr StringView kOtherOwnersSelectedTable = u"rSelTable";

// The mode text of an IN OUT argument, in the argument nodes' texts.
inline const String kInOutMode = ascii(tarvex::mode_text(tarvex::ArgumentMode::InOut));

using KeyPair = std::pair<StringView, StringView>;

// Unselected and selected forms of the keys a click swaps.
inline constexpr std::array<KeyPair, 2> kTableKeys { { { u"Table", u"SelTable" }, { u"rTable", u"rSelTable" } } };
inline constexpr std::array<KeyPair, 8> kColumnKeys { {
    { u"Col", u"SelCol" },
    { u"pCol", u"pSelCol" },
    { u"fCol", u"fSelCol" },
    { u"cCol", u"cSelCol" },
    { u"rCol", u"rSelCol" },
    { u"rpCol", u"rpSelCol" },
    { u"rfCol", u"rfSelCol" },
    { u"rcCol", u"rcSelCol" },
} };
inline constexpr std::array<KeyPair, 1> kPackageKeys { { { u"Package", u"SelPackage" } } };
inline constexpr std::array<KeyPair, 1> kProcedureKeys { { { u"Procedure", u"SelProcedure" } } };

// The other form of `key` among `pairs`, or nullopt for a key outside them.
template<std::size_t N>
std::optional<StringView> swapped(StringView key, const std::array<KeyPair, N>& pairs)
{
    for (const auto& [unselected, selected] : pairs) {
        if (key == unselected)
            return selected;
        if (key == selected)
            return unselected;
    }
    return std::nullopt;
}

// The selected (or unselected) form of `key` when it is in the other form; nullopt otherwise.
template<std::size_t N>
std::optional<StringView> form_of(StringView key, const std::array<KeyPair, N>& pairs, bool selected)
{
    for (const auto& [unselected, selected_key] : pairs) {
        if (key == (selected ? unselected : selected_key))
            return selected ? selected_key : unselected;
    }
    return std::nullopt;
}

// The size test first: most keys a scan meets are shorter than the part it looks for.
inline bool contains(StringView text, StringView part)
{
    return text.size() >= part.size() && text.find(part) != StringView::npos;
}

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

inline bool is_selected_table_key(StringView key)
{
    return key == kTableKeys[0].second || key == kTableKeys[1].second;
}

inline bool is_table_tag(StringView tag)
{
    return tag == u"Table" || tag == u"rTable";
}

}
