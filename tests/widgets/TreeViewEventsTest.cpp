/*
 * Checks what the widget does when properties are put or a user acts: which events it raises, in
 * what order, and what a handler may do to the tree meanwhile. The fixture connects a tree to
 * settable handlers, a recorder and a sink that collects exceptions thrown by handlers. Tests then
 * act on the tree and compare the handler's own log, the recorded lines or the tree's dump. The
 * last suite runs the fixture again with handlers that throw.
 */
#include "Support.h"

#include <gtest/gtest.h>
#include <limits>
#include <sstream>

namespace vyn::widgets::test {
namespace {

// A stream prints floats without trailing zeros, so 150.0F becomes "150" and 45.5F stays "45.5".
std::string describe(std::int16_t button, std::int16_t shift, float x, float y)
{
    std::ostringstream out;
    out << button << ' ' << shift << ' ' << x << ' ' << y;
    return out.str();
}

// A root with two users, each holding only its placeholder child, as a connect leaves the tree.
class TreeViewEventsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        tree.set_events(&events);
        tree.set_error_sink([this](std::exception_ptr error) { errors.push_back(error); });
        tree.add_observer(observer);
        root = nodes.add({ .key = u"r", .text = u"Tarvex DB", .image = u"DB" });
        for (const char16_t* name : { u"HALVO", u"SCOTT" }) {
            Ref<Node> user = nodes.add(u"r", tvwChild, { .text = name, .image = u"User" });
            nodes.add(*user, tvwChild, text(u"DUMNOD"));
        }
        // Indexes start at 1 and follow the order of adding: the root is 1, HALVO 2, its
        // placeholder 3, SCOTT 4 and its placeholder 5.
        halvo = nodes.item(2);
        scott = nodes.item(4);
        // Drops the lines of the set-up, so that tests see only what they cause.
        observer.take();
    }

    // What the control's node-expand handler does: replace the placeholder by the children.
    void load(Node& node, std::initializer_list<const char16_t*> children)
    {
        // The placeholder goes only when it is the sole child. A node loaded before keeps its
        // children and gets the new ones after them.
        if (node.children() == 1 && node.child()->text() == u"DUMNOD")
            nodes.remove(node.child()->index());
        for (const char16_t* child : children) {
            Ref<Node> added = nodes.add(node, tvwChild, { .text = child, .image = u"Table" });
            added->set_tag(u"Table");
            nodes.add(*added, tvwChild, text(u"DUMNOD"));
        }
    }

    // The tree must be declared first, since nodes and observer are initialized from it.
    TreeView tree;
    Nodes& nodes = tree.nodes();
    Events events;
    RecordingObserver observer { tree };
    std::vector<std::exception_ptr> errors;
    // These references keep the nodes usable after removal, so a test can still ask in_tree().
    Ref<Node> root;
    Ref<Node> halvo;
    Ref<Node> scott;
};

TEST(TreeViewDefaults, NewWidgetHasABorderAndNoNodes)
{
    TreeView tree;
    EXPECT_EQ(tree.border_style(), 1);
    EXPECT_EQ(tree.width(), 0);
    EXPECT_EQ(tree.height(), 0);
    EXPECT_EQ(tree.nodes().count(), 0);
    EXPECT_EQ(tree.selected_node(), nullptr);
}

TEST_F(TreeViewEventsTest, BorderStyleAndSizeRefuseBadValues)
{
    // Moves away from the default of 1, so that the check after the refused values proves the last
    // good value stayed.
    tree.set_border_style(0);
    EXPECT_EQ(tree.border_style(), 0);
    for (std::int32_t style : { 2, -1 })
        expect_error(errc::invalid_argument, [&] { tree.set_border_style(style); });
    EXPECT_EQ(tree.border_style(), 0);

    tree.set_width(585);
    tree.set_height(285);
    // NaN compares false with everything and infinity passes a plain test for negative values, so
    // each needs its own case.
    for (float bad : { -1.0F, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() }) {
        expect_error(errc::invalid_argument, [&] { tree.set_width(bad); });
        expect_error(errc::invalid_argument, [&] { tree.set_height(bad); });
    }
    EXPECT_EQ(tree.width(), 585);
    EXPECT_EQ(tree.height(), 285);
}

TEST_F(TreeViewEventsTest, ExpandedPutRaisesExpandOnceBeforeReturning)
{
    std::vector<std::string> seen;
    // The handler logs the state it sees, which proves that the flag is already set when the event
    // arrives. Putting the same value again, or collapsing, must add nothing to the log.
    events.on_expand
        = [&](Node& node) { seen.push_back(to_utf8(node.text()) + (node.expanded() ? " expanded" : " collapsed")); };
    halvo->set_expanded(true);
    EXPECT_EQ(seen, std::vector<std::string> { "HALVO expanded" });
    halvo->set_expanded(true);
    EXPECT_EQ(seen.size(), 1U);
    halvo->set_expanded(false);
    EXPECT_EQ(seen.size(), 1U);
    halvo->set_expanded(true);
    EXPECT_EQ(seen.size(), 2U);
}

TEST_F(TreeViewEventsTest, HandlerLoadsChildrenAndOpensNodesReentrantly)
{
    std::vector<std::string> opened;
    events.on_expand = [&](Node& node) {
        opened.push_back(to_utf8(node.text()));
        if (node.text() == u"HALVO") {
            load(node, { u"ORDERS", u"CUSTOMERS" });
            // Opening ORDERS here raises a second expand event while the one for HALVO is still
            // running. Its placeholder is then replaced before HALVO's handler returns.
            node.child()->set_expanded(true);
        } else if (node.text() == u"ORDERS") {
            load(node, { u"ORDER_ID" });
        }
    };
    root->set_expanded(true);
    halvo->set_expanded(true);

    EXPECT_EQ(opened, (std::vector<std::string> { "Tarvex DB", "HALVO", "ORDERS" }));
    EXPECT_EQ(dump(tree),
        "Tarvex DB [DB] {} +\n"
        "  HALVO [User] {} +\n"
        "    ORDERS [Table] {Table} +\n"
        "      ORDER_ID [Table] {Table}\n"
        "        DUMNOD [] {}\n"
        "    CUSTOMERS [Table] {Table}\n"
        "      DUMNOD [] {}\n"
        "  SCOTT [User] {}\n"
        "    DUMNOD [] {}\n");
    // Removing a node closes the gap in the indexes. CUSTOMERS was added at 7, behind the
    // placeholder of ORDERS at 6, and moves to 6 when ORDERS is loaded; ORDER_ID then gets 8.
    std::vector<std::string> by_index;
    for (std::int16_t i = 1; i <= nodes.count(); ++i)
        by_index.push_back(to_utf8(nodes.item(i)->text()));
    EXPECT_EQ(by_index,
        (std::vector<std::string> {
            "Tarvex DB", "HALVO", "SCOTT", "DUMNOD", "ORDERS", "CUSTOMERS", "DUMNOD", "ORDER_ID", "DUMNOD" }));
    EXPECT_TRUE(errors.empty());
}

TEST_F(TreeViewEventsTest, HandlerMayRemoveTheNodeOrClearTheTree)
{
    // The handler removes the very node whose event is running. HALVO takes its placeholder along,
    // so 5 nodes become 3.
    events.on_expand = [&](Node& node) { nodes.remove(node.index()); };
    halvo->set_expanded(true);
    EXPECT_FALSE(halvo->in_tree());
    EXPECT_EQ(nodes.count(), 3);

    events.on_expand = [&](Node&) { nodes.clear(); };
    root->set_expanded(true);
    EXPECT_FALSE(root->in_tree());
    EXPECT_EQ(nodes.count(), 0);
    EXPECT_TRUE(errors.empty());
    // The root left the tree during its own event, so observers must not hear of its expansion
    // afterwards.
    EXPECT_EQ(std::count(observer.lines.begin(), observer.lines.end(), "expanded Tarvex DB true"), 0);
}

TEST_F(TreeViewEventsTest, UserExpandRaisesExpandAlsoWithoutChildren)
{
    Ref<Node> leaf = nodes.add(*root, tvwChild, text(u"leaf"));
    int expands = 0;
    events.on_expand = [&](Node&) { ++expands; };
    tree.user_expand(*leaf);
    // The leaf is open already, so the second call raises nothing; only a collapse in between
    // makes the event come again.
    tree.user_expand(*leaf);
    EXPECT_EQ(expands, 1);
    tree.user_collapse(*leaf);
    EXPECT_FALSE(leaf->expanded());
    EXPECT_EQ(expands, 1);
    tree.user_expand(*leaf);
    EXPECT_EQ(expands, 2);
}

TEST_F(TreeViewEventsTest, ClickHighlightsThenRaisesNodeClick)
{
    events.on_click = [&](Node& node) {
        // Written into the recorder's lines so that the event can be ordered against the
        // notifications: the selection has to come before the click.
        observer.lines.push_back("click " + to_utf8(node.text()) + (node.selected() ? " highlighted" : ""));
        node.set_image(u"SelTable");
    };
    tree.user_click(*halvo);
    // The second click finds HALVO selected and its image already set, so it adds only the click
    // line.
    tree.user_click(*halvo);
    EXPECT_EQ(observer.take(),
        (std::vector<std::string> {
            "selected HALVO", "click HALVO highlighted", "changed HALVO image", "click HALVO highlighted" }));
}

TEST_F(TreeViewEventsTest, MouseUpPassesItsValuesByReference)
{
    std::vector<std::string> seen;
    // The values are logged before the handler writes to them. The caller passes literals, so the
    // writes have no variable of the test to reach.
    events.on_mouse_up = [&](std::int16_t& button, std::int16_t& shift, float& x, float& y) {
        seen.push_back(describe(button, shift, x, y));
        button = 0;
        x = -1;
    };
    tree.user_mouse_up(2, 3, 150.0F, 45.5F);
    EXPECT_EQ(seen, std::vector<std::string> { "2 3 150 45.5" });
}

TEST_F(TreeViewEventsTest, ActionsOnANodeOfAnotherTreeRaise)
{
    TreeView other;
    Ref<Node> foreign = other.nodes().add(text(u"elsewhere"));
    expect_error(errc::element_not_found, [&] { tree.user_expand(*foreign); });
    expect_error(errc::element_not_found, [&] { tree.user_collapse(*foreign); });
    expect_error(errc::element_not_found, [&] { tree.user_click(*foreign); });
    // The refused actions must also leave the foreign node as it was.
    EXPECT_FALSE(foreign->expanded());
    EXPECT_FALSE(foreign->selected());
}

// A throwing handler stops at the widget: the call returns, the sink gets the error, and what the
// handler did before it threw stays.
struct Throwing {
    const char* name;
    std::exception_ptr error;
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the bytes of
// the struct.
void PrintTo(const Throwing& value, std::ostream* out)
{
    *out << value.name;
}

class ThrowingHandlerTest : public TreeViewEventsTest, public ::testing::WithParamInterface<Throwing> {
protected:
    void throw_it() { std::rethrow_exception(GetParam().error); }
};

TEST_P(ThrowingHandlerTest, DoesNotEscapeTheWidget)
{
    auto add_then_throw = [&](Node& node) {
        // The change comes before the throw, so the test can check that it was kept.
        load(node, { u"ORDERS" });
        throw_it();
    };
    events.on_expand = add_then_throw;
    events.on_click = add_then_throw;
    events.on_mouse_up = [&](std::int16_t&, std::int16_t&, float&, float&) { throw_it(); };

    EXPECT_NO_THROW(halvo->set_expanded(true));
    EXPECT_NO_THROW(tree.user_click(*scott));
    EXPECT_NO_THROW(tree.user_mouse_up(1, 0, 0, 0));
    ASSERT_EQ(errors.size(), 3U);
    // Two exception pointers are equal only when they refer to the same exception object, so this
    // asks for the very exception thrown and not just one of its type.
    for (auto& error : errors)
        EXPECT_EQ(error, GetParam().error);

    EXPECT_TRUE(halvo->expanded());
    EXPECT_EQ(scott->child()->text(), u"ORDERS");
    // The batch of each event was closed: its insertions were announced.
    EXPECT_EQ(std::count(observer.lines.begin(), observer.lines.end(), "inserted HALVO 0+1"), 1);
    // The placeholder is gone by then, so ORDERS is announced as row 0. Its own placeholder gets
    // no line, being part of a subtree that is announced with its top node.
    EXPECT_EQ(std::count(observer.lines.begin(), observer.lines.end(), "inserted SCOTT 0+1"), 1);

    // Without a sink the error has nowhere to go, yet it still must not reach the caller.
    tree.set_error_sink(nullptr);
    EXPECT_NO_THROW(scott->set_expanded(true));
}

// The int is not a std::exception, so only a catch-all handler stops it. The names become part of
// the test names, where GoogleTest allows only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Widgets, ThrowingHandlerTest,
    ::testing::Values(Throwing { "RuntimeError", std::make_exception_ptr(Error(errc::object_not_set)) },
        Throwing { "StandardException", std::make_exception_ptr(std::runtime_error("database gone")) },
        Throwing { "AnythingElse", std::make_exception_ptr(42) }),
    [](const auto& p) { return std::string(p.param.name); });

}
}
