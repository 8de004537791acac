#pragma once

#include "vyn/runtime/String.h"

#include <array>
#include <cstdint>

namespace vyn::vyntree {

enum class NodeKind : std::uint8_t { Other, Root, User, Table, Column, Package, Procedure };
// A column's first constraint: primary key "p", foreign key "f", check "c".
enum class Marker : std::uint8_t { None, Primary, Foreign, Check };

// What an image key or a tag says of its node. A key is built from parts: "r" for a table of
// another owner and its columns, a column's marker, "Sel" for the ticked form, and the kind's
// name ("Table", "Col", "Package", "Procedure"); "Root" and "User" stand alone. A tag holds the
// unticked form of the node's key; procedure and argument nodes have none, and an argument's key
// is that of a plain column, "Col".
struct NodeKey {
    NodeKind kind = NodeKind::Other;
    bool ticked = false;
    bool other_owner = false;
    Marker marker = Marker::None;

    // The parts of a key or tag the control makes; kind Other for any other text.
    static constexpr NodeKey parse(StringView key);
    // The key of these parts; empty for parts no key has.
    constexpr StringView text() const;
    constexpr NodeKey with_tick(bool tick) const
    {
        auto key = *this;
        key.ticked = tick;
        return key;
    }
    bool operator==(const NodeKey&) const = default;
};

namespace node_key_detail {

struct Entry {
    NodeKey parts;
    StringView text;
};

constexpr NodeKey column(bool ticked, bool other_owner, Marker marker)
{
    return { NodeKind::Column, ticked, other_owner, marker };
}

using enum NodeKind;
using enum Marker;

inline constexpr std::array<Entry, 26> kKeys { {
    { { Root }, u"Root" },
    { { User }, u"User" },
    { { Table }, u"Table" },
    { { Table, true }, u"SelTable" },
    { { Table, false, true }, u"rTable" },
    { { Table, true, true }, u"rSelTable" },
    { { Package }, u"Package" },
    { { Package, true }, u"SelPackage" },
    { { Procedure }, u"Procedure" },
    { { Procedure, true }, u"SelProcedure" },
    { column(false, false, None), u"Col" },
    { column(true, false, None), u"SelCol" },
    { column(false, false, Primary), u"pCol" },
    { column(true, false, Primary), u"pSelCol" },
    { column(false, false, Foreign), u"fCol" },
    { column(true, false, Foreign), u"fSelCol" },
    { column(false, false, Check), u"cCol" },
    { column(true, false, Check), u"cSelCol" },
    { column(false, true, None), u"rCol" },
    { column(true, true, None), u"rSelCol" },
    { column(false, true, Primary), u"rpCol" },
    { column(true, true, Primary), u"rpSelCol" },
    { column(false, true, Foreign), u"rfCol" },
    { column(true, true, Foreign), u"rfSelCol" },
    { column(false, true, Check), u"rcCol" },
    { column(true, true, Check), u"rcSelCol" },
} };

}

constexpr NodeKey NodeKey::parse(StringView key)
{
    for (const auto& entry : node_key_detail::kKeys) {
        if (entry.text == key)
            return entry.parts;
    }
    return {};
}

constexpr StringView NodeKey::text() const
{
    for (const auto& entry : node_key_detail::kKeys) {
        if (entry.parts == *this)
            return entry.text;
    }
    return {};
}

// The keys the scans compare with, as views of a known length: a comparison rejects most keys on
// their size alone.
inline constexpr StringView kArgumentKey = NodeKey { NodeKind::Column }.text();
inline constexpr StringView kRootTag = NodeKey { NodeKind::Root }.text();
inline constexpr StringView kUserKey = NodeKey { NodeKind::User }.text();
inline constexpr StringView kPackageTag = NodeKey { NodeKind::Package }.text();
inline constexpr StringView kTickedPackageKey = NodeKey { NodeKind::Package, true }.text();
inline constexpr StringView kTickedProcedureKey = NodeKey { NodeKind::Procedure, true }.text();
inline constexpr StringView kTickedOtherTableKey = NodeKey { NodeKind::Table, true, true }.text();

// Whether `text` holds `part`; the size test first, as most keys a scan meets are shorter.
inline bool contains(StringView text, StringView part)
{
    return text.size() >= part.size() && text.find(part) != StringView::npos;
}

// A column node is known by a tag that holds "Col", and a column or procedure key counts as
// ticked when it holds "SelCol" or "SelProcedure": keys a host gave its own nodes are read by
// the same rules.
inline bool is_column_tag(StringView tag)
{
    return contains(tag, u"Col");
}
inline bool is_ticked_column_key(StringView key)
{
    return contains(key, NodeKey { NodeKind::Column, true }.text());
}
inline bool is_ticked_procedure_key(StringView key)
{
    return contains(key, kTickedProcedureKey);
}

// A ticked table's key, of either owner.
inline bool is_ticked_table_key(StringView key)
{
    return key == NodeKey { NodeKind::Table, true }.text() || key == kTickedOtherTableKey;
}

// A table's tag, of either owner.
inline bool is_table_tag(StringView tag)
{
    auto parts = NodeKey::parse(tag);
    return parts.kind == NodeKind::Table && !parts.ticked;
}

}
