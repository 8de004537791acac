/*
 * Checks the notifications that observers get and whether they suffice to rebuild the tree. The
 * first tests compare recorded lines for single adds, batches, removals, clears and observers that
 * misbehave. Inside a batch, adds are held back and merged per parent until the outermost batch
 * ends or another change forces them out, so the announced row count can lag behind the real one.
 * The last suite makes random changes and compares a copy built from notifications alone with the
 * widget after each step.
 */
#include "Support.h"

#include <gtest/gtest.h>
#include <map>
#include <random>

namespace vyn::widgets::test {
namespace {

using Lines = std::vector<std::string>;

class TreeViewObserverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        tree.set_error_sink([this](std::exception_ptr error) { errors.push_back(error); });
        root = nodes.add({ .key = u"r", .text = u"root" });
        halvo = nodes.add(*root, tvwChild, text(u"HALVO"));
        nodes.add(*halvo, tvwChild, text(u"DUMNOD"));
        // Added last, so the three nodes of the set-up are not recorded: root at index 1, HALVO at
        // 2 and its placeholder at 3.
        tree.add_observer(observer);
    }

    TreeView tree;
    Nodes& nodes = tree.nodes();
    RecordingObserver observer { tree };
    std::vector<std::exception_ptr> errors;
    Ref<Node> root;
    Ref<Node> halvo;
};

// HALVO already holds row 0 under root and root holds row 0 at the top, so both adds are announced
// as row 1. A null parent stands for the top level.
TEST_F(TreeViewObserverTest, AddsOutsideABatchAreAnnouncedOneByOne)
{
    nodes.add(*root, tvwChild, text(u"SCOTT"));
    nodes.add(text(u"second top"));
    EXPECT_EQ(observer.take(), (Lines { "inserted root 1+1", "inserted (top) 1+1" }));
}

TEST_F(TreeViewObserverTest, BatchAnnouncesTheAddsUnderOneParentOnce)
{
    {
        UpdateBatch batch(tree);
        for (const char16_t* name : { u"ORDERS", u"CUSTOMERS", u"ITEMS" }) {
            Ref<Node> table = nodes.add(*root, tvwChild, { .text = name, .image = u"Table" });
            // The table is not announced yet, so changing its tag, image or expansion neither
            // sends a line nor forces the batch out. Observers read the final state when the
            // insertion comes. The same holds for the placeholder added below it.
            table->set_tag(u"Table");
            table->set_image(u"rTable");
            table->set_expanded(true);
            nodes.add(*table, tvwChild, text(u"DUMNOD"));
        }
        EXPECT_TRUE(observer.lines.empty());
        EXPECT_EQ(root->children(), 4);
        // The real count is 4 while the announced one stays 1, which is what a view must go by
        // until it is told of the new rows.
        EXPECT_EQ(tree.announced_children(root.get()), 1);
    }
    // The inner block has ended the batch by now, so the three held adds come out as rows 1 to 3.
    EXPECT_EQ(observer.take(), (Lines { "inserted root 1+3" }));
    EXPECT_EQ(tree.announced_children(root.get()), 4);
    EXPECT_EQ(tree.announced_children(nullptr), 1);
}

TEST_F(TreeViewObserverTest, BatchAnnouncesEachParentInTheOrderItFirstGotANode)
{
    Ref<Node> scott = nodes.add(*root, tvwChild, text(u"SCOTT"));
    observer.take();
    tree.begin_update();
    // SCOTT gets a node first and is therefore announced first, although HALVO stands above it.
    // Its two adds merge even though one for HALVO came between them.
    nodes.add(*scott, tvwChild, text(u"s1"));
    nodes.add(*halvo, tvwChild, text(u"h1"));
    nodes.add(*scott, tvwChild, text(u"s2"));
    tree.end_update();
    EXPECT_EQ(observer.take(), (Lines { "inserted SCOTT 0+2", "inserted HALVO 1+1" }));
}

TEST_F(TreeViewObserverTest, AnyOtherChangeAnnouncesWhatWasAddedFirst)
{
    UpdateBatch batch(tree);
    nodes.add(*root, tvwChild, text(u"A"));
    nodes.add(*root, tvwChild, text(u"B"));
    // Observers must know A and B before they hear of another change. The insertion line already
    // shows the new text, so the text is set before the held adds are announced.
    root->set_text(u"Tarvex DB");
    nodes.add(*root, tvwChild, text(u"C"));
    // Selecting forces out C, which is row 3 after HALVO, A and B. The batch is still open when
    // the lines are taken, so its end plays no part in them.
    halvo->set_selected(true);
    EXPECT_EQ(observer.take(),
        (Lines { "inserted Tarvex DB 1+2", "changed Tarvex DB text", "inserted Tarvex DB 3+1", "selected HALVO" }));
}

TEST_F(TreeViewObserverTest, AnExpandEventIsOneBatch)
{
    Events events;
    events.on_expand = [&](Node& node) {
        // A removal is announced at once, even inside the batch of the event. The three adds then
        // start at row 0, and the expansion is reported after the handler has returned and its
        // adds are out.
        nodes.remove(node.child()->index());
        for (const char16_t* name : { u"ORDERS", u"CUSTOMERS", u"ITEMS" }) {
            Ref<Node> table = nodes.add(node, tvwChild, { .text = name, .image = u"Table" });
            table->set_tag(u"Table");
            nodes.add(*table, tvwChild, text(u"DUMNOD"));
        }
    };
    tree.set_events(&events);
    tree.user_expand(*halvo);
    EXPECT_EQ(observer.take(),
        (Lines { "removing DUMNOD", "removed HALVO 0 DUMNOD", "inserted HALVO 0+3", "expanded HALVO true" }));
}

TEST_F(TreeViewObserverTest, OnlyRealChangesAreNotified)
{
    // Each of these puts the value that is already there, the defaults of 1 for the border and 0
    // for the width included.
    halvo->set_text(u"HALVO");
    halvo->set_expanded(false);
    halvo->set_selected(false);
    tree.set_border_style(1);
    tree.set_width(0);
    EXPECT_TRUE(observer.take().empty());

    halvo->set_image(u"User");
    halvo->set_image(u"User");
    halvo->set_tag(u"User");
    halvo->set_expanded(false);
    halvo->set_selected(true);
    halvo->set_selected(true);
    tree.set_border_style(0);
    // Width and height are separate puts, so each sends a size line with the other's current
    // value: first 585x0, then 585x285.
    tree.set_width(585);
    tree.set_height(285);
    EXPECT_EQ(observer.take(),
        (Lines {
            "changed HALVO image", "changed HALVO tag", "selected HALVO", "border 0", "size 585x0", "size 585x285" }));
}

TEST_F(TreeViewObserverTest, RemovalIsAnnouncedBeforeAndAfter)
{
    // Index 3 is the placeholder below HALVO. Removing HALVO takes it along without lines of its
    // own, but the lost selection is reported, and a null node prints as "(top)".
    nodes.item(3)->set_selected(true);
    observer.take();
    nodes.remove(2);
    EXPECT_EQ(observer.take(), (Lines { "removing HALVO", "removed root 0 HALVO", "selected (top)" }));
}

TEST_F(TreeViewObserverTest, ClearDropsWhatABatchHasNotAnnouncedYet)
{
    tree.begin_update();
    nodes.add(*root, tvwChild, text(u"A"));
    // A was never announced, so it vanishes without a line. The new root is then row 0 of an empty
    // top level.
    nodes.clear();
    nodes.add({ .key = u"r", .text = u"new root" });
    tree.end_update();
    EXPECT_EQ(observer.take(), (Lines { "cleared", "inserted (top) 0+1" }));
}

TEST_F(TreeViewObserverTest, NestedBatchesAnnounceAtTheOutermostEnd)
{
    tree.begin_update();
    tree.begin_update();
    nodes.add(*root, tvwChild, text(u"A"));
    tree.end_update();
    EXPECT_TRUE(observer.lines.empty());
    tree.end_update();
    // One end more than there were begins. It must have no lasting effect: the next add is still
    // announced at once.
    tree.end_update();
    EXPECT_EQ(observer.take(), (Lines { "inserted root 1+1" }));
    nodes.add(*root, tvwChild, text(u"B"));
    EXPECT_EQ(observer.take(), (Lines { "inserted root 2+1" }));
}

TEST_F(TreeViewObserverTest, ObserverCannotChangeTheTree)
{
    struct Meddler : TreeViewObserver {
        Nodes* nodes = nullptr;
        // Here the parent is root, never null, so it can be dereferenced.
        void nodes_inserted(Node* parent, std::int16_t, std::int16_t) override { nodes->add(*parent, tvwChild); }
    } meddler;
    meddler.nodes = &nodes;
    tree.add_observer(meddler);
    nodes.add(*root, tvwChild, text(u"A"));
    // The three nodes of the set-up and A: the observer's own add was refused and its error went
    // to the sink.
    EXPECT_EQ(nodes.count(), 4);
    ASSERT_EQ(errors.size(), 1U);
    expect_error(errc::action_not_supported, [&] { std::rethrow_exception(errors[0]); });
    // The observer is a local and the tree outlives it, so it has to be taken off before it goes
    // out of scope.
    tree.remove_observer(meddler);
}

TEST_F(TreeViewObserverTest, ObserversMayThrowOrLeaveDuringANotification)
{
    struct Leaver : TreeViewObserver {
        TreeView* tree = nullptr;
        TreeViewObserver* other = nullptr;
        void node_changed(Node&, NodeAttribute) override
        {
            // Both removals happen while the tree is going through its observers, and one takes
            // off an observer whose turn has not come. That one must then not be called.
            tree->remove_observer(*other);
            tree->remove_observer(*this);
            throw std::runtime_error("view failed");
        }
    } leaver;
    RecordingObserver later { tree };
    leaver.tree = &tree;
    leaver.other = &later;
    tree.add_observer(leaver);
    tree.add_observer(later);

    halvo->set_text(u"H");
    halvo->set_text(u"HALVO");
    EXPECT_EQ(observer.take(), (Lines { "changed H text", "changed HALVO text" }));
    EXPECT_TRUE(later.lines.empty());
    // One error for two changes shows that the leaver was called only the first time.
    EXPECT_EQ(errors.size(), 1U);
}

// A view that knows the tree only from the notifications, as a GUI model does: after any change
// made outside a batch it must show the same tree as the widget.
class Mirror : public TreeViewObserver {
public:
    explicit Mirror(TreeView& tree)
        : m_tree(tree)
    {
    }

    // Collected instead of asserted, so that the test can report them with the number of the step.
    std::vector<std::string> faults;

    std::string dump() const
    {
        std::string out;
        for (const auto& node : m_top)
            dump(out, *node, 0);
        return out;
    }
    Node* selected() const { return m_selected; }

    void nodes_about_to_be_inserted(Node* parent, std::int16_t first_row, std::int16_t) override
    {
        // Must come before rows_of, which creates an empty copy for an unknown parent and would
        // hide the fault.
        check_known(parent, "insert under");
        if (static_cast<std::size_t>(first_row) != rows_of(parent).size())
            faults.push_back("insertion not at the end of " + text_of(parent));
        check_count(parent);
    }
    void nodes_inserted(Node* parent, std::int16_t first_row, std::int16_t count) override
    {
        // The reference stays valid while copy adds entries, because inserting into a std::map
        // does not move the others. A container that moves its elements would break this.
        auto& rows = rows_of(parent);
        for (std::int16_t row = first_row; row < first_row + count; ++row) {
            Ref<Node> node = parent ? parent->child_at(row) : m_tree.nodes().top_level(row);
            copy(*node);
            rows.push_back(node);
        }
        check_count(parent);
    }
    void node_about_to_be_removed(Node& node) override
    {
        check_known(&node, "remove");
        if (!node.in_tree())
            faults.push_back("removing a node already gone");
    }
    void node_removed(Node* parent, std::int16_t row, Node& node) override
    {
        auto& rows = rows_of(parent);
        if (static_cast<std::size_t>(row) >= rows.size() || rows[static_cast<std::size_t>(row)].get() != &node) {
            faults.push_back("removed row does not match " + text_of(&node));
            return;
        }
        // Forgetting the node erases the entries of its subtree but not its parent's, so rows can
        // still be used afterwards.
        forget(node);
        rows.erase(rows.begin() + row);
        check_count(parent);
    }
    void nodes_cleared() override
    {
        m_top.clear();
        m_copies.clear();
        m_selected = nullptr;
    }
    void node_changed(Node& node, NodeAttribute) override
    {
        if (check_known(&node, "change"))
            copy_attributes(node);
    }
    void expanded_changed(Node& node) override
    {
        if (check_known(&node, "expand"))
            m_copies[&node].expanded = node.expanded();
    }
    void selected_changed(Node* selected) override
    {
        // Null is accepted and means that nothing is selected.
        check_known(selected, "select");
        m_selected = selected;
    }

private:
    struct Copy {
        std::string line;
        bool expanded = false;
        // Holding references keeps the nodes alive while their addresses serve as keys in the map.
        std::vector<Ref<Node>> children;
    };

    bool check_known(Node* node, const char* what)
    {
        // Null counts as known: it stands for the top level as a parent and for no node as a
        // selection.
        if (!node || m_copies.contains(node))
            return true;
        faults.push_back(std::string(what) + " a node never announced: " + text_of(node));
        return false;
    }
    std::vector<Ref<Node>>& rows_of(Node* parent) { return parent ? m_copies[parent].children : m_top; }
    // What an item model would answer for the number of rows.
    void check_count(Node* parent)
    {
        if (static_cast<std::size_t>(m_tree.announced_children(parent)) != rows_of(parent).size())
            faults.push_back("announced count differs under " + text_of(parent));
    }
    void copy_attributes(Node& node)
    {
        m_copies[&node].line = to_utf8(node.text()) + " [" + to_utf8(node.image_key()) + "] {"
            + to_utf8(node.tag().is_empty() ? String() : node.tag().string()) + "}";
    }
    // Takes the whole subtree, because nodes below a newly announced one get no insertion of their
    // own.
    void copy(Node& node)
    {
        copy_attributes(node);
        m_copies[&node].expanded = node.expanded();
        for (std::int16_t row = 0; row < node.children(); ++row) {
            Ref<Node> child = node.child_at(row);
            copy(*child);
            m_copies[&node].children.push_back(child);
        }
    }
    // The node must have a copy, which node_removed ensures by matching it against a row first.
    // Children go before the node, and erasing their entries leaves the iterator to this one
    // valid. A selection anywhere in the subtree is dropped on the way.
    void forget(Node& node)
    {
        auto found = m_copies.find(&node);
        for (const auto& child : found->second.children)
            forget(*child);
        if (m_selected == &node)
            m_selected = nullptr;
        m_copies.erase(found);
    }
    void dump(std::string& out, Node& node, int depth) const
    {
        const Copy& copy = m_copies.at(&node);
        // Must give the same format as the free dump function, since the two strings are compared.
        out += std::string(static_cast<std::size_t>(depth) * 2, ' ') + copy.line + (copy.expanded ? " +" : "") + "\n";
        for (const auto& child : copy.children)
            dump(out, *child, depth + 1);
    }

    TreeView& m_tree;
    std::vector<Ref<Node>> m_top;
    std::map<Node*, Copy> m_copies;
    Node* m_selected = nullptr;
};

// Random changes, in and out of batches and events, some from handlers that load and open nodes
// re-entrantly; the mirror must agree with the widget after each of them.
class MirrorTest : public ::testing::TestWithParam<unsigned> {
protected:
    void SetUp() override
    {
        tree.add_observer(mirror);
        tree.set_events(&events);
        tree.set_error_sink([this](std::exception_ptr) { ++errors; });
        events.on_expand = [this](Node& node) { load(node, 2); };
        events.on_click = [this](Node& node) {
            node.set_image(node.image_key() == u"Table" ? u"SelTable" : u"Table");
            load(node, 1);
        };
    }

    // Gives 0 to below - 1, so below must be at least 1.
    int pick(int below) { return std::uniform_int_distribution<int>(0, below - 1)(random); }
    // Adds 1 because indexes start there. The tree must not be empty.
    Ref<Node> any_node() { return nodes.item(static_cast<std::int16_t>(pick(nodes.count()) + 1)); }

    // Depth limits only the direct recursion at the end of the loop. Expanding a child raises the
    // event, whose handler starts again at depth 2, so that chain is ended by chance alone.
    void load(Node& node, int depth)
    {
        if (node.children() > 0 && node.child()->text() == u"DUMNOD")
            nodes.remove(node.child()->index());
        for (int i = pick(4); i > 0; --i) {
            Ref<Node> child = nodes.add(node, tvwChild, { .text = name(), .image = u"Table" });
            child->set_tag(u"Table");
            if (pick(2))
                nodes.add(*child, tvwChild, text(u"DUMNOD"));
            if (depth > 0 && pick(3) == 0)
                child->set_expanded(true);
            if (depth > 0 && pick(4) == 0)
                load(*child, depth - 1);
        }
        // Changes a node that may have adds held back under it, which forces them out in the
        // middle of a load.
        if (pick(4) == 0)
            node.set_text(name());
    }

    // Each name is used once, so two nodes that were mixed up cannot look alike in the dumps.
    String name() { return from_utf8("n" + std::to_string(++m_names)); }

    void change()
    {
        // An empty tree can only be added to. Above 200 nodes the cases 9 to 11 drop out, so adds
        // fall from 4 in 12 to 1 in 9 while removals rise from 2 in 12 to 2 in 9, which holds the
        // size down.
        int what = nodes.count() == 0 ? 0 : pick(nodes.count() > 200 ? 9 : 12);
        switch (what) {
        case 0:
        case 9:
        case 10:
        case 11:
            if (nodes.count() == 0 || pick(5) == 0)
                nodes.add({ .text = name() });
            else
                nodes.add(*any_node(), tvwChild, { .text = name(), .image = pick(2) ? u"Col" : u"" });
            return;
        case 1:
        case 2:
            return nodes.remove(any_node()->index());
        case 3:
            return any_node()->set_image(pick(2) ? u"SelCol" : u"Col");
        case 4:
            return any_node()->set_tag(name());
        case 5:
            return any_node()->set_expanded(pick(3) != 0);
        case 6:
            return tree.user_click(*any_node());
        case 7:
            return any_node()->set_selected(pick(2) != 0);
        case 8:
            // Clears only one time in ten, about once in 120 changes, so that the tree has time to
            // grow.
            if (pick(10) == 0)
                nodes.clear();
            return;
        }
    }

    TreeView tree;
    Nodes& nodes = tree.nodes();
    Mirror mirror { tree };
    Events events;
    int errors = 0;
    // Seeded by the parameter, so a failing seed gives the same run again with the same standard
    // library.
    std::mt19937 random { GetParam() };
    int m_names = 0;
};

TEST_P(MirrorTest, MirrorAgreesWithTheWidget)
{
    for (int step = 0; step < 400; ++step) {
        // About one step in three is a batch of 0 to 7 changes. The block closes it before the
        // comparison, because the mirror rightly lags while a batch is open.
        if (pick(3) == 0) {
            UpdateBatch batch(tree);
            for (int i = pick(8); i > 0; --i)
                change();
        } else {
            change();
        }
        // Faults are checked first, since they name the notification that went wrong, while a
        // differing dump shows only the result.
        ASSERT_EQ(mirror.faults, std::vector<std::string> {}) << "step " << step;
        ASSERT_EQ(mirror.dump(), dump(tree)) << "step " << step;
        ASSERT_EQ(mirror.selected(), tree.selected_node().get()) << "step " << step;
    }
    // The handlers here do nothing that is refused, so an error in the sink means that the widget
    // or an observer failed.
    EXPECT_EQ(errors, 0);
}

INSTANTIATE_TEST_SUITE_P(Widgets, MirrorTest, ::testing::Values(1U, 2U, 3U, 4U, 5U, 6U, 7U, 8U));

}
}
