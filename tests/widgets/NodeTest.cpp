/*
 * Checks what a single node answers: its attributes, its neighbours, its highlight, and what is
 * left of it once it has gone from the tree. NodeTest builds a small tree afresh for each test.
 * StaleNodeTest runs one body for each way of leaving the tree: the attributes must survive, while
 * questions about the node's place must raise.
 */
#include "Support.h"

#include <gtest/gtest.h>

namespace vyn::widgets::test {
namespace {

class NodeTest : public ::testing::Test {
protected:
    // Positions become root 1, user 2, placeholder 3, other 4. The root has to come first because
    // user and other find it by its key; user has no key, so placeholder is added through the node
    // itself.
    void SetUp() override
    {
        root = nodes.add({ .key = u"r", .text = u"Tarvex DB", .image = u"DB" });
        user = nodes.add(u"r", tvwChild, { .text = u"HALVO", .image = u"User" });
        placeholder = nodes.add(*user, tvwChild, text(u"DUMNOD"));
        other = nodes.add(u"r", tvwChild, { .text = u"SCOTT", .image = u"User" });
    }

    // Declared before nodes, which is bound to this tree's collection when the fixture is
    // constructed.
    TreeView tree;
    Nodes& nodes = tree.nodes();
    Ref<Node> root;
    Ref<Node> user;
    Ref<Node> placeholder;
    Ref<Node> other;
};

TEST_F(NodeTest, AttributesHoldWhatWasPut)
{
    // An attribute never put is an empty Variant, while image_key and key answer an empty text for
    // it.
    EXPECT_TRUE(placeholder->tag().is_empty());
    EXPECT_TRUE(placeholder->image().is_empty());
    EXPECT_EQ(placeholder->image_key(), u"");
    EXPECT_EQ(placeholder->key(), u"");
    EXPECT_EQ(nodes.add()->text(), u"");

    EXPECT_EQ(user->image(), Variant(u"User"));
    user->set_tag(u"User");
    user->set_image(u"SelPackage");
    // The last character takes two UTF-16 units, so this also shows that surrogate pairs survive.
    user->set_text(u"Ωmega 𝄞");
    EXPECT_EQ(user->tag(), Variant(u"User"));
    EXPECT_EQ(user->image(), Variant(u"SelPackage"));
    EXPECT_EQ(user->text(), u"Ωmega 𝄞");

    // Putting an empty text is not the same as leaving the tag unset: it reads back as a text.
    placeholder->set_tag(u"");
    EXPECT_EQ(placeholder->tag(), Variant(u""));
}

TEST_F(NodeTest, NavigationFollowsTheTree)
{
    EXPECT_EQ(root->parent(), nullptr);
    EXPECT_EQ(root->child(), user);
    EXPECT_EQ(root->children(), 2);
    EXPECT_EQ(user->next(), other);
    EXPECT_EQ(other->next(), nullptr);
    EXPECT_EQ(user->last_sibling(), other);
    EXPECT_EQ(other->last_sibling(), other);
    EXPECT_EQ(root->next(), nullptr);
    EXPECT_EQ(root->last_sibling(), root);
    EXPECT_EQ(placeholder->parent(), user);
    EXPECT_EQ(placeholder->child(), nullptr);
    EXPECT_EQ(placeholder->children(), 0);
    // Rows count from 0 under their parent, unlike positions, which count from 1. The root's two
    // children are rows 0 and 1, so child_at(2) is the first to raise.
    EXPECT_EQ(other->row(), 1);
    EXPECT_EQ(root->child_at(1), other);
    expect_error(errc::index_out_of_bounds, [&] { root->child_at(2); });
    expect_error(errc::index_out_of_bounds, [&] { root->child_at(-1); });
    EXPECT_EQ(nodes.top_level(0), root);
    expect_error(errc::index_out_of_bounds, [&] { nodes.top_level(1); });
}

TEST_F(NodeTest, OnlyOneNodeIsHighlighted)
{
    user->set_selected(true);
    other->set_selected(true);
    EXPECT_FALSE(user->selected());
    EXPECT_TRUE(other->selected());
    EXPECT_EQ(tree.selected_node(), other);
    // Clearing the highlight of a node that does not have it must leave the other node's highlight
    // alone.
    user->set_selected(false);
    EXPECT_TRUE(other->selected());
    other->set_selected(false);
    EXPECT_EQ(tree.selected_node(), nullptr);
}

TEST_F(NodeTest, RemovingTheHighlightedNodeLeavesNoneHighlighted)
{
    placeholder->set_selected(true);
    // Only user is named here; the highlighted placeholder goes because it is a child of user.
    nodes.remove(user->index());
    EXPECT_EQ(tree.selected_node(), nullptr);
    EXPECT_FALSE(placeholder->selected());
}

// Every way a node leaves the tree leaves a reference that is safe to use.
struct Leaving {
    const char* name;
    // Takes the owning pointer itself, so that a case can destroy the whole tree.
    std::function<void(std::unique_ptr<TreeView>&)> leave;
};

// GoogleTest finds this by argument type and prints the case name instead of the raw bytes of the
// struct.
void PrintTo(const Leaving& value, std::ostream* out)
{
    *out << value.name;
}

class StaleNodeTest : public ::testing::TestWithParam<Leaving> { };

TEST_P(StaleNodeTest, AnswersThatItIsNoLongerInTheTree)
{
    auto tree = std::make_unique<TreeView>();
    // Refers into the tree, so it may be used only until leave() runs; the checks after that go
    // through the pointer again.
    Nodes& nodes = tree->nodes();
    Ref<Node> root = nodes.add({ .key = u"r", .text = u"Tarvex DB" });
    Ref<Node> table = nodes.add(*root, tvwChild, { .text = u"ORDERS", .image = u"SelTable" });
    table->set_tag(u"Table");
    nodes.add(*table, tvwChild, text(u"DUMNOD"));
    Ref<Node> column = nodes.add(*table, tvwChild, text(u"ORDER_ID"));
    // Highlighted so that leaving the tree has a highlight to take away.
    table->set_selected(true);

    GetParam().leave(tree);

    EXPECT_FALSE(table->in_tree());
    EXPECT_EQ(table->tree_view(), nullptr);
    EXPECT_EQ(table->text(), u"ORDERS");
    EXPECT_EQ(table->tag(), Variant(u"Table"));
    EXPECT_EQ(table->image(), Variant(u"SelTable"));
    EXPECT_FALSE(table->selected());
    table->set_image(u"Table");
    EXPECT_EQ(table->image_key(), u"Table");

    // table leaves by itself or along with its parent; column always goes with something above it.
    for (auto& node : { table, column }) {
        expect_error(errc::element_not_found, [&] { node->index(); });
        expect_error(errc::element_not_found, [&] { node->parent(); });
        expect_error(errc::element_not_found, [&] { node->child(); });
        expect_error(errc::element_not_found, [&] { node->children(); });
        expect_error(errc::element_not_found, [&] { node->next(); });
        expect_error(errc::element_not_found, [&] { node->last_sibling(); });
        expect_error(errc::element_not_found, [&] { node->row(); });
        expect_error(errc::element_not_found, [&] { node->child_at(0); });
        expect_error(errc::element_not_found, [&] { node->set_expanded(true); });
        expect_error(errc::element_not_found, [&] { node->set_selected(true); });
    }
    // The pointer is null in the case that destroyed the tree.
    if (tree) {
        expect_error(errc::element_not_found, [&] { tree->nodes().add(*table, tvwChild); });
        expect_error(errc::element_not_found, [&] { tree->user_click(*table); });
        expect_error(errc::element_not_found, [&] { tree->user_expand(*column); });
    }
}

// Position 2 is table and position 1 its parent. The names become part of the test names, so they
// must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Widgets, StaleNodeTest,
    ::testing::Values(Leaving { "RemovedItself", [](std::unique_ptr<TreeView>& tree) { tree->nodes().remove(2); } },
        Leaving { "RemovedWithItsParent", [](std::unique_ptr<TreeView>& tree) { tree->nodes().remove(1); } },
        Leaving { "Cleared", [](std::unique_ptr<TreeView>& tree) { tree->nodes().clear(); } },
        Leaving { "TreeDestroyed", [](std::unique_ptr<TreeView>& tree) { tree.reset(); } }),
    [](const auto& p) { return std::string(p.param.name); });

}
}
