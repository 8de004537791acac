/*
 * Checks the text notation for tree nodes, first the parser alone and then lookup in a small tree.
 * parse_node_path turns a path into either an index or a list of node texts. find_node follows a
 * path to its node and raises an error when there is none, where lookup_node returns null.
 */
#include "vyn/host/NodePath.h"

#include "vyn/runtime/Error.h"

#include "vyn/test/Errors.h"

#include <gtest/gtest.h>

using namespace vyn;
using vyn::host::NodePath;

namespace {

struct ParseCase {
    const char16_t* path;
    NodePath parsed;
};

class ParseNodePath : public testing::TestWithParam<ParseCase> { };

TEST_P(ParseNodePath, Splits)
{
    EXPECT_EQ(host::parse_node_path(GetParam().path), GetParam().parsed);
}

// An unescaped slash separates texts, so an empty path still holds one empty text and a// holds
// three. A # followed by digits alone is an index; #, #1a and #1/x are ordinary texts. The
// twelve-digit number comes out as 1 << 20 instead of overflowing.
INSTANTIATE_TEST_SUITE_P(Paths, ParseNodePath,
    testing::Values(ParseCase { u"Tarvex DB/HALVO/ORDERS", { {}, { u"Tarvex DB", u"HALVO", u"ORDERS" } } },
        ParseCase { u"a\\/b/c\\\\d", { {}, { u"a/b", u"c\\d" } } }, ParseCase { u"", { {}, { u"" } } },
        ParseCase { u"a//", { {}, { u"a", u"", u"" } } }, ParseCase { u"#12", { 12, {} } },
        ParseCase { u"#0", { 0, {} } }, ParseCase { u"#123456789012", { 1 << 20, {} } },
        ParseCase { u"#", { {}, { u"#" } } }, ParseCase { u"#1a", { {}, { u"#1a" } } },
        ParseCase { u"#1/x", { {}, { u"#1", u"x" } } },
        ParseCase { u"\U0001F600/\u00e9", { {}, { u"\U0001F600", u"\u00e9" } } }));

TEST(ParseNodePath, RefusesABackslashThatStartsNoEscape)
{
    for (const char16_t* path : { u"a\\", u"a\\b", u"\\n" })
        EXPECT_EQ(vyn::test::error_of([&] { host::parse_node_path(path); }), errc::invalid_argument) << to_utf8(path);
}

// Root
//   Twin (first)   Twin (second)
//     Leaf           Leaf
//   a/b
class FindNode : public testing::Test {
protected:
    FindNode()
    {
        // Indices follow the order of adding: Root 1, the Twins 2 and 3, the second Twin's Leaf 4,
        // the first Twin's Leaf 5, a/b 6. Because the Leaf nodes are added in reverse, index 5 for
        // Root/Twin/Leaf shows that the first matching sibling is taken.
        auto& nodes = m_tree.nodes();
        auto root = nodes.add({ {}, u"Root", {} });
        auto first = nodes.add(*root, widgets::tvwChild, { {}, u"Twin", {} });
        auto second = nodes.add(*root, widgets::tvwChild, { {}, u"Twin", {} });
        nodes.add(*second, widgets::tvwChild, { {}, u"Leaf", {} });
        nodes.add(*first, widgets::tvwChild, { {}, u"Leaf", {} });
        nodes.add(*root, widgets::tvwChild, { {}, u"a/b", {} });
    }

    std::int16_t index_at(const char16_t* path) { return host::find_node(m_tree, path)->index(); }

    widgets::TreeView m_tree;
};

TEST_F(FindNode, FollowsTextsAndIndices)
{
    EXPECT_EQ(index_at(u"Root"), 1);
    EXPECT_EQ(index_at(u"Root/Twin"), 2);
    EXPECT_EQ(index_at(u"Root/Twin/Leaf"), 5);
    EXPECT_EQ(index_at(u"Root/a\\/b"), 6);
    EXPECT_EQ(index_at(u"#4"), 4);
}

TEST_F(FindNode, RaisesElementNotFound)
{
    // Matching is case-sensitive and takes one level per text, so root and Root/Leaf fail. Valid
    // indices here run from 1 to 6.
    for (const char16_t* path : { u"root", u"Root/Leaf", u"Root/a/b", u"Root/Twin/Leaf/x", u"#0", u"#7", u"" }) {
        try {
            host::find_node(m_tree, path);
            ADD_FAILURE() << to_utf8(path);
        } catch (const Error& error) {
            EXPECT_EQ(error.number(), errc::element_not_found);
            EXPECT_NE(error.description().find(to_utf8(path)), std::string::npos);
        }
    }
}

TEST_F(FindNode, ReachesNodesUnderCollapsedAncestorsAndForgetsRemovedOnes)
{
    EXPECT_FALSE(host::find_node(m_tree, u"Root")->expanded());
    EXPECT_EQ(index_at(u"Root/Twin/Leaf"), 5);
    // The first Twin takes its Leaf with it, which leaves four nodes. The other Twin moves from 3
    // to 2 and its Leaf from 4 to 3, so index 5 no longer exists.
    m_tree.nodes().remove(2);
    EXPECT_EQ(index_at(u"Root/Twin/Leaf"), 3);
    EXPECT_EQ(host::lookup_node(m_tree, host::parse_node_path(u"#5")), nullptr);
}

}
