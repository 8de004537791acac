/*
 * Checks the text listing of a tree, first single lines from tree_line and then whole trees from
 * tree_text. A line shows the index, the text indented by depth, the image in brackets and the tag
 * in braces. The tree tests fix the order of the lines and the result for an empty and a very deep
 * tree.
 */
#include "vyn/host/TreeText.h"

#include <gtest/gtest.h>

using namespace vyn;

namespace {

TEST(TreeLine, HasTheDocumentedLayout)
{
    // One space follows the index and each level adds two, so depth 2 gives five spaces.
    EXPECT_EQ(host::tree_line(3, 2, u"DUMNOD", u"", u""), "#3     DUMNOD [] {}\n");
    EXPECT_EQ(host::tree_line(1, 0, u"Tarvex DB", u"Database", u"DB"), "#1 Tarvex DB [Database] {DB}\n");
    EXPECT_EQ(host::tree_line(12, 1, u"a\nb\\c", u"x\\", u"t\n"), "#12   a\\nb\\\\c [x\\\\] {t\\n}\n");
    // The expected literal is split because the hex escape would otherwise take in the following
    // e.
    EXPECT_EQ(host::tree_line(4, 0, u"Gr\u00fc\u00dfe \U0001F600", u"", u""),
        "#4 Gr\xc3\xbc\xc3\x9f"
        "e \xf0\x9f\x98\x80 [] {}\n");
}

TEST(TreeText, ListsNodesDepthFirstInChildOrder)
{
    widgets::TreeView tree;
    auto& nodes = tree.nodes();
    EXPECT_EQ(host::tree_text(tree), "");
    auto root = nodes.add({ {}, u"Root", u"Database" });
    auto first = nodes.add(*root, widgets::tvwChild, { {}, u"First", u"User" });
    auto second = nodes.add(*root, widgets::tvwChild, { {}, u"Second", {} });
    nodes.add(*second, widgets::tvwChild, { {}, u"Under second", {} });
    nodes.add(*first, widgets::tvwChild, { {}, u"Under first", {} })->set_tag(u"tag");
    nodes.add({ {}, u"Top", {} });
    // Indices tell the order of adding and lines the order in the tree, so #5 comes before #3.
    EXPECT_EQ(host::tree_text(tree),
        "#1 Root [Database] {}\n"
        "#2   First [User] {}\n"
        "#5     Under first [] {tag}\n"
        "#3   Second [] {}\n"
        "#4     Under second [] {}\n"
        "#6 Top [] {}\n");
}

TEST(TreeText, CopesWithADeepChain)
{
    widgets::TreeView tree;
    auto node = tree.nodes().add({ {}, u"0", {} });
    for (int depth = 1; depth < 3000; ++depth)
        node = tree.nodes().add(*node, widgets::tvwChild, { {}, ascii(std::to_string(depth)), {} });
    auto text = host::tree_text(tree);
    // The last of the 3000 nodes has depth 2999, so its text is indented by 2 * 2999 = 5998
    // further spaces.
    EXPECT_TRUE(text.ends_with(std::string("#3000 ") + std::string(5998, ' ') + "2999 [] {}\n"));
}

}
