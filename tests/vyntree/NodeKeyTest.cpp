#include "tree/NodeKey.h"

#include <gtest/gtest.h>

#include <set>

namespace vyn::vyntree {
namespace {

using enum NodeKind;
using enum Marker;

struct KeyCase {
    StringView key;
    NodeKey parts;
};

// Every key the control gives its nodes, with what it says.
const KeyCase kKeyCases[] = {
    { u"Root", { Root } },
    { u"User", { User } },
    { u"Table", { Table } },
    { u"SelTable", { Table, true } },
    { u"rTable", { Table, false, true } },
    { u"rSelTable", { Table, true, true } },
    { u"Package", { Package } },
    { u"SelPackage", { Package, true } },
    { u"Procedure", { Procedure } },
    { u"SelProcedure", { Procedure, true } },
    { u"Col", { Column } },
    { u"SelCol", { Column, true } },
    { u"pCol", { Column, false, false, Primary } },
    { u"pSelCol", { Column, true, false, Primary } },
    { u"fCol", { Column, false, false, Foreign } },
    { u"fSelCol", { Column, true, false, Foreign } },
    { u"cCol", { Column, false, false, Check } },
    { u"cSelCol", { Column, true, false, Check } },
    { u"rCol", { Column, false, true } },
    { u"rSelCol", { Column, true, true } },
    { u"rpCol", { Column, false, true, Primary } },
    { u"rpSelCol", { Column, true, true, Primary } },
    { u"rfCol", { Column, false, true, Foreign } },
    { u"rfSelCol", { Column, true, true, Foreign } },
    { u"rcCol", { Column, false, true, Check } },
    { u"rcSelCol", { Column, true, true, Check } },
};

TEST(NodeKey, EveryKeyReadsAsItsPartsAndIsWrittenBack)
{
    std::set<StringView> seen;
    for (const auto& [key, parts] : kKeyCases) {
        EXPECT_EQ(NodeKey::parse(key), parts) << to_utf8(key);
        EXPECT_EQ(parts.text(), key) << to_utf8(key);
        EXPECT_TRUE(seen.insert(key).second) << to_utf8(key);
        // Ticking and unticking give the key's other form, and change nothing else.
        if (parts.kind == Root || parts.kind == User)
            continue;
        auto other = parts.with_tick(!parts.ticked);
        EXPECT_EQ(NodeKey::parse(other.text()), other) << to_utf8(key);
    }
}

TEST(NodeKey, TextsTheControlDoesNotMakeAreOfNoKind)
{
    for (StringView key : { u"", u"DB", u"r", u"table", u"SelUser", u"pTable", u"rSelPackage", u"xSelCol", u"Col " })
        EXPECT_EQ(NodeKey::parse(key), NodeKey {}) << to_utf8(key);
    EXPECT_EQ((NodeKey { Table, false, false, Primary }.text()), StringView());
    EXPECT_EQ((NodeKey { User, true }.text()), StringView());
}

// Keys and tags that a host gave its own nodes are read by the substring rules.
TEST(NodeKey, HostKeysFollowTheSubstringRules)
{
    struct RuleCase {
        StringView text;
        bool column_tag;
        bool ticked_column;
        bool ticked_procedure;
        bool ticked_table;
    };
    const RuleCase cases[] = {
        { u"rpSelCol", true, true, false, false },
        { u"xSelColumn", true, true, false, false },
        { u"MyCol", true, false, false, false },
        { u"SelProcedures", false, false, true, false },
        { u"SelTable", false, false, false, true },
        { u"rSelTable", false, false, false, true },
        { u"xSelTable", false, false, false, false },
        { u"col", false, false, false, false },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_column_tag(c.text), c.column_tag) << to_utf8(c.text);
        EXPECT_EQ(is_ticked_column_key(c.text), c.ticked_column) << to_utf8(c.text);
        EXPECT_EQ(is_ticked_procedure_key(c.text), c.ticked_procedure) << to_utf8(c.text);
        EXPECT_EQ(is_ticked_table_key(c.text), c.ticked_table) << to_utf8(c.text);
    }
    EXPECT_TRUE(is_table_tag(u"Table"));
    EXPECT_TRUE(is_table_tag(u"rTable"));
    EXPECT_FALSE(is_table_tag(u"SelTable"));
}

}
}
