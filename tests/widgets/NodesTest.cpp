/*
 * Checks the collection of nodes: positions, keys, bad arguments, removal, notifications and the
 * limit on the count. Positions run from 1 in the order of adding and close up after a removal,
 * whereas rows follow the display under each parent. Most tests start from the six-node tree of
 * NodesTest. The last two build their own: one compares a long random run with a plain list, the
 * other fills the collection to its maximum.
 */
#include "Support.h"

#include <gtest/gtest.h>

#include <random>
#include <unordered_map>

namespace vyn::widgets::test {
namespace {

// root(1) { A(2) { a1(3) a2(5) } B(4) } C(6): positions follow the order of adding, not the display.
class NodesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = nodes.add({ .key = u"r", .text = u"root", .image = u"DB" });
        a = nodes.add(u"r", tvwChild, text(u"A"));
        nodes.add(*a, tvwChild, text(u"a1"));
        nodes.add(u"r", tvwChild, text(u"B"));
        nodes.add(*a, tvwChild, text(u"a2"));
        nodes.add(text(u"C"));
    }

    // Reads the nodes by position and checks on the way that each one reports the position it was
    // found at.
    std::vector<std::string> texts_by_index() const
    {
        std::vector<std::string> texts;
        for (std::int16_t i = 1; i <= nodes.count(); ++i) {
            EXPECT_EQ(nodes.item(i)->index(), i);
            texts.push_back(to_utf8(nodes.item(i)->text()));
        }
        return texts;
    }

    TreeView tree;
    Nodes& nodes = tree.nodes();
    Ref<Node> root;
    Ref<Node> a;
};

using Texts = std::vector<std::string>;

TEST_F(NodesTest, PositionsFollowTheOrderOfAdding)
{
    EXPECT_EQ(nodes.count(), 6);
    EXPECT_EQ(texts_by_index(), (Texts { "root", "A", "a1", "B", "a2", "C" }));
    // The dump follows the display, two spaces a level: a2 comes before B here although its
    // position, 5, is after B's 4.
    EXPECT_EQ(dump(tree), "root [DB] {}\n  A [] {}\n    a1 [] {}\n    a2 [] {}\n  B [] {}\nC [] {}\n");
    EXPECT_EQ(root->key(), u"r");
    EXPECT_EQ(nodes.item(2)->parent(), root);
    EXPECT_EQ(nodes.item(6)->parent(), nullptr);
}

TEST_F(NodesTest, PositionsCloseUpAfterRemovingASubtree)
{
    // Takes a1 and a2 along with A, although B stands between them in position. B moves from 4 to
    // 2 and C from 6 to 3.
    nodes.remove(2);
    EXPECT_EQ(nodes.count(), 3);
    EXPECT_EQ(texts_by_index(), (Texts { "root", "B", "C" }));
    EXPECT_EQ(root->child()->row(), 0);
    EXPECT_EQ(root->children(), 1);
    EXPECT_FALSE(a->in_tree());

    // The root takes B with it; C is a top-level node and stays.
    nodes.remove(1);
    EXPECT_EQ(texts_by_index(), (Texts { "C" }));
}

TEST_F(NodesTest, RemovingALeafKeepsItsSiblingsInOrder)
{
    // Removes a1. a2 moves up both ways: from row 1 to row 0 under A, and from position 5 to 4.
    nodes.remove(3);
    EXPECT_EQ(texts_by_index(), (Texts { "root", "A", "B", "a2", "C" }));
    EXPECT_EQ(a->child()->text(), u"a2");
    EXPECT_EQ(a->child()->row(), 0);
    EXPECT_EQ(a->children(), 1);
}

TEST_F(NodesTest, PositionsOutsideTheCollectionRaise)
{
    // 7 is the first position past the six nodes. kMaxCount can be a valid position, but not in a
    // collection this small.
    for (std::int16_t index : { std::int16_t(0), std::int16_t(-1), std::int16_t(7), Nodes::kMaxCount }) {
        SCOPED_TRACE(index);
        expect_error(errc::index_out_of_bounds, [&] { nodes.item(index); });
        expect_error(errc::index_out_of_bounds, [&] { nodes.remove(index); });
    }
    EXPECT_EQ(nodes.count(), 6);
}

TEST_F(NodesTest, BadAddsRaiseAndAddNothing)
{
    // Two relatives that must be refused: a node living in another tree, and one already removed
    // from this tree. Removing it leaves the five nodes that the loop below counts.
    TreeView other;
    Ref<Node> foreign = other.nodes().add(text(u"elsewhere"));
    Ref<Node> removed = nodes.item(6);
    nodes.remove(6);
    struct Case {
        const char* name;
        std::int32_t error;
        std::function<void()> add;
    };
    // Each case covers one refusal, by node, by key or through add_child. The lambdas capture by
    // reference, so they must run while these locals exist.
    const Case cases[] = {
        { "unknown relative key", errc::element_not_found, [&] { nodes.add(u"nope", tvwChild, text(u"x")); } },
        { "relationship other than child", errc::invalid_argument, [&] { nodes.add(*root, 1, text(u"x")); } },
        { "relationship by key", errc::invalid_argument, [&] { nodes.add(u"r", 2, text(u"x")); } },
        { "duplicate key", errc::invalid_argument, [&] { nodes.add({ .key = u"r", .text = u"x" }); } },
        { "relative no longer in the tree", errc::element_not_found, [&] { nodes.add(*removed, tvwChild); } },
        { "relative of another tree", errc::element_not_found, [&] { nodes.add(*foreign, tvwChild); } },
        { "load under a node no longer in the tree", errc::element_not_found,
            [&] { nodes.add_child(*removed, u"x"); } },
        { "load under a node of another tree", errc::element_not_found, [&] { nodes.add_child(*foreign, u"x"); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expect_error(c.error, c.add);
        // Checked after every case, so an add that raised but still left a node behind is pinned
        // to the case that did it.
        EXPECT_EQ(nodes.count(), 5);
    }
    // The refused adds must not have reached the foreign tree either.
    EXPECT_EQ(other.nodes().count(), 1);
}

// A load's add_child makes the node that add and set_tag make; an omitted image key or tag stays
// unset, and observers hear of the rows as of any other insertion.
TEST_F(NodesTest, AddChildMakesTheNodeThatAddAndSetTagMake)
{
    RecordingObserver observer(tree);
    tree.add_observer(observer);
    Ref<Node> added = nodes.add(*a, tvwChild, { .text = u"T1", .image = u"Table" });
    added->set_tag(u"Table");
    // Discards what the first add and its tag caused, so that only the rows of the batch are
    // compared.
    observer.take();
    Ref<Node> loaded;
    Ref<Node> placeholder;
    {
        // The inner block ends the batch before the observer is read.
        UpdateBatch batch(tree);
        loaded = nodes.add_child(*a, u"T2", u"Table", u"Table");
        placeholder = nodes.add_child(*loaded, u"DUMNOD");
    }
    // A already has a1, a2 and T1 in rows 0 to 2, so T2 is one row inserted at 3. The placeholder
    // under the new T2 brings no entry of its own.
    EXPECT_EQ(observer.take(), Texts { "inserted A 3+1" });

    EXPECT_EQ(loaded->image(), added->image());
    EXPECT_EQ(loaded->tag(), added->tag());
    EXPECT_TRUE(loaded->key().empty());
    EXPECT_EQ(loaded->parent(), a);
    EXPECT_EQ(loaded->row(), added->row() + 1);
    // Six nodes from the fixture and T1 come before it; the placeholder follows at 9.
    EXPECT_EQ(loaded->index(), 8);
    EXPECT_EQ(placeholder->text(), u"DUMNOD");
    EXPECT_EQ(placeholder->index(), 9);
    EXPECT_TRUE(placeholder->image().is_empty());
    EXPECT_TRUE(placeholder->tag().is_empty());
    // The observer is a local and the tree a fixture member that outlives it, so it has to be
    // taken off before the test returns.
    tree.remove_observer(observer);
}

TEST_F(NodesTest, KeyIsFreeAgainOnceItsNodeIsGone)
{
    Ref<Node> keyed = nodes.add(*a, tvwChild, { .key = u"k", .text = u"keyed" });
    nodes.remove(keyed->index());
    EXPECT_EQ(nodes.add({ .key = u"k" })->key(), u"k");
    // An empty key finds nothing, even though the collection holds nodes without a key.
    expect_error(errc::element_not_found, [&] { nodes.add(u"", tvwChild); });
}

TEST_F(NodesTest, ClearRemovesEveryNode)
{
    nodes.clear();
    EXPECT_EQ(nodes.count(), 0);
    EXPECT_EQ(nodes.top_level_count(), 0);
    expect_error(errc::index_out_of_bounds, [&] { nodes.item(1); });
    EXPECT_EQ(dump(tree), "");
    // Clearing frees the keys as well: "r" can be given again, and positions restart at 1.
    Ref<Node> again = nodes.add({ .key = u"r", .text = u"root" });
    EXPECT_EQ(again->index(), 1);
    EXPECT_EQ(nodes.add(u"r", tvwChild, text(u"child"))->parent(), again);
}

// Adds and removals at random places, checked against a plain list kept in the order of adding:
// every position read in turn, backwards and through the node must be the list's, and each node
// must sit at its row under its parent. Phases that
// remove far more than they add leave most slots empty, so the collection closes them up too.
TEST(NodesPositions, StayExactThroughAnyMixOfAddsAndRemovals)
{
    struct Phase {
        int steps;
        int add_percent;
    };
    TreeView tree;
    Nodes& nodes = tree.nodes();
    std::vector<Ref<Node>> expected;
    // The test's own record of parents, since a removed node raises when asked for its parent. A
    // top-level node maps to null.
    std::unordered_map<const Node*, const Node*> parent_of;
    // The fixed seed makes a failing run repeatable with the same standard library.
    std::mt19937 random(12);
    // The size must not be 0, because size - 1 would wrap round; the callers test for an empty
    // list first.
    auto pick = [&](std::size_t size) { return std::uniform_int_distribution<std::size_t>(0, size - 1)(random); };
    // Walks up from node to see whether top is the node itself or an ancestor. It only compares
    // and looks up addresses and never follows them, so it works for nodes already erased.
    auto removed_with = [&](const Node* node, const Node* top) {
        for (; node; node = parent_of[node]) {
            if (node == top)
                return true;
        }
        return false;
    };
    for (const Phase phase : { Phase { 400, 90 }, Phase { 400, 5 }, Phase { 300, 60 }, Phase { 400, 10 } }) {
        for (int step = 0; step < phase.steps; ++step) {
            // With an empty list there is nothing to remove, so the step must add. Otherwise
            // pick(100) gives 0 to 99, and below 90 means an add in about 90 of 100 steps.
            if (expected.empty() || static_cast<int>(pick(100)) < phase.add_percent) {
                // About one new node in eight goes to the top level; the others go under any node,
                // so subtrees of all depths arise.
                Ref<Node> parent = expected.empty() || pick(8) == 0 ? nullptr : expected[pick(expected.size())];
                Ref<Node> added = parent ? nodes.add(*parent, tvwChild) : nodes.add();
                parent_of[added.get()] = parent.get();
                expected.push_back(added);
            } else {
                // This reference keeps the node alive after the list drops it, so it can still be
                // asked whether it is in the tree.
                Ref<Node> top = expected[pick(expected.size())];
                nodes.remove(top->index());
                std::erase_if(expected, [&](const Ref<Node>& node) { return removed_with(node.get(), top.get()); });
                EXPECT_FALSE(top->in_tree());
            }
        }
        // Stops here on a wrong count, as the reads below rely on one position for every list
        // entry.
        ASSERT_EQ(nodes.count(), static_cast<std::int16_t>(expected.size()));
        for (std::size_t i = 0; i < expected.size(); ++i) {
            auto index = static_cast<std::int16_t>(i + 1);
            EXPECT_EQ(nodes.item(index), expected[i]) << "in turn at " << index;
            EXPECT_EQ(expected[i]->index(), index);
            const Node* parent = parent_of[expected[i].get()];
            EXPECT_EQ(expected[i]->parent().get(), parent);
            // The row is checked by a round trip: asking the parent, or the top level, for that
            // row must give back the same node.
            auto row = expected[i]->row();
            EXPECT_EQ(parent ? parent->child_at(row) : nodes.top_level(row), expected[i]);
        }
        // i is the position itself, hence i - 1 in the list; counting down to 1 avoids wrapping
        // the unsigned index below 0.
        for (auto i = expected.size(); i > 0; --i)
            EXPECT_EQ(nodes.item(static_cast<std::int16_t>(i)), expected[i - 1]) << "backwards at " << i;
    }
}

TEST(NodesLimit, TheNodeAfter32767OverflowsAndAddsNothing)
{
    TreeView tree;
    Nodes& nodes = tree.nodes();
    Ref<Node> root = nodes.add({ .key = u"r" });
    // The root counts as one of the 32767, so it ends up with 32766 children. 32767 is also the
    // largest value of the 16-bit position.
    while (nodes.count() < Nodes::kMaxCount)
        nodes.add(*root, tvwChild);
    EXPECT_EQ(root->children(), Nodes::kMaxCount - 1);
    EXPECT_EQ(nodes.item(Nodes::kMaxCount)->index(), Nodes::kMaxCount);

    // The four ways of adding must all refuse, and the counts below show that none of them left a
    // node behind.
    expect_error(errc::overflow, [&] { nodes.add(*root, tvwChild); });
    expect_error(errc::overflow, [&] { nodes.add(u"r", tvwChild); });
    expect_error(errc::overflow, [&] { nodes.add(); });
    expect_error(errc::overflow, [&] { nodes.add_child(*root, u"x"); });
    EXPECT_EQ(nodes.count(), Nodes::kMaxCount);
    EXPECT_EQ(root->children(), Nodes::kMaxCount - 1);

    // Removing one leaf makes room for exactly one more. The later positions close up, so the new
    // node takes the last one, 32767, and not the freed 2.
    nodes.remove(2);
    EXPECT_EQ(nodes.add(*root, tvwChild)->index(), Nodes::kMaxCount);
}

}
}
