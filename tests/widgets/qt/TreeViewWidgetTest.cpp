#include "QtSupport.h"

#include "vyn/widgets/qt/TreeViewWidget.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace vyn::widgets::qt::test {
namespace {

// A tree as the control builds it: the root open, two users each holding the placeholder. Expand
// on a node that holds only the placeholder replaces it with three tables in one batch.
class TreeViewWidgetTest : public ::testing::Test {
public:
    void SetUp() override
    {
        root = tree.nodes().add({ .key = u"r", .text = u"Tarvex DB", .image = u"DB" });
        halvo = add_child(*root, u"HALVO", u"User", true);
        scott = add_child(*root, u"SCOTT", u"User", true);
        // The root is opened before the event log is attached, so every test starts with an empty
        // list of events.
        tree.user_expand(*root);
        // Sizes are in twips: at 15 twips per pixel, 4800 by 3600 is 320 by 240 pixels.
        tree.set_width(4800);
        tree.set_height(3600);
        tree.set_events(&events);
        events.on_expand = [this](Node& node) { load(node); };
        view = std::make_unique<TreeViewWidget>(tree);
        tester = std::make_unique<QAbstractItemModelTester>(
            &view->tree_model(), QAbstractItemModelTester::FailureReportingMode::Warning);
        view->show();
        // Row rectangles and simulated clicks need a window that is really laid out and shown.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }
    void TearDown() override
    {
        // The log is declared after the tree and so is destroyed before it; detaching it here
        // keeps the tree from holding a pointer to a dead object.
        tree.set_events(nullptr);
        EXPECT_TRUE(log.messages().isEmpty()) << log.messages().join('\n').toStdString();
    }

    // Stands in for the control's loader. It opens no batch of its own, so the single insertion
    // that OpenTest expects has to come from the code that raises Expand.
    void load(Node& node)
    {
        // Taken before any change to the node, so it shows what the user would see at the moment
        // Expand is raised.
        expand_seen.push_back({ view->isExpanded(index(node)), view->tree_model().rowCount(index(node)),
            QApplication::overrideCursor() ? QApplication::overrideCursor()->shape() : Qt::ArrowCursor });
        // A node already loaded has three children and is left alone, so a second Expand does not
        // load it twice.
        if (node.children() != 1 || node.child()->text() != u"DUMNOD")
            return;
        tree.nodes().remove(node.child()->index());
        for (auto name : { u"CUSTOMERS", u"ITEMS", u"ORDERS" })
            add_child(node, name, u"Table", true);
    }

    QModelIndex index(const Node& node) const { return view->tree_model().index_of(node); }
    QPoint centre(const Node& node) const { return view->visualRect(index(node)).center(); }
    // A point on the expand arrow, which lies in the indentation to the left of the row's
    // rectangle. With an indentation of 20 and a row starting at x = 40, it is x = 30.
    QPoint arrow(const Node& node) const
    {
        auto rect = view->visualRect(index(node));
        return { rect.left() - view->indentation() / 2, rect.center().y() };
    }
    // Turns viewport coordinates into the view's own, which include the frame. With the viewport
    // at (1, 1), the point (37, 151) becomes (38, 152), or 570 and 2280 twips.
    QPoint in_tree(QPoint viewport_position) const { return viewport_position + view->viewport()->pos(); }

    struct Seen {
        bool shown_expanded;
        int rows;
        Qt::CursorShape cursor;
    };

    // Declared first and destroyed last, while the tester and the view go before the tree they
    // depend on.
    ModelTesterLog log;
    TreeView tree;
    EventLog events;
    Ref<Node> root;
    Ref<Node> halvo;
    Ref<Node> scott;
    std::unique_ptr<TreeViewWidget> view;
    std::unique_ptr<QAbstractItemModelTester> tester;
    std::vector<Seen> expand_seen;
};

// One way for a user to open a node. The play function gets everything any of the ways needs, and
// each takes what it uses. The two points are in viewport coordinates and are worked out before
// the node opens.
struct OpenWay {
    const char* name;
    std::function<void(TreeViewWidgetTest&, QWidget& viewport, QWidget& view, QPoint centre, QPoint arrow)> play;
};

// The play functions are lambdas outside the class, which is why the base fixture keeps its
// members public.
class OpenTest : public TreeViewWidgetTest, public ::testing::WithParamInterface<OpenWay> { };

TEST_P(OpenTest, ExpandRunsBeforeTheChildrenShow)
{
    // Both spies start after SetUp, so they count nothing from building the view.
    QSignalSpy inserted(&view->tree_model(), &QAbstractItemModel::rowsInserted);
    QSignalSpy loads(view.get(), &TreeViewWidget::load_finished);
    GetParam().play(*this, *view->viewport(), *view, centre(*halvo), arrow(*halvo));

    ASSERT_EQ(events.count("Expand"), 1u);
    EXPECT_EQ(events.raised.front().node, halvo);
    ASSERT_EQ(expand_seen.size(), 1u);
    // These values were recorded inside Expand: the node still closed, its old content in place
    // and the wait cursor showing.
    EXPECT_FALSE(expand_seen[0].shown_expanded);
    EXPECT_EQ(expand_seen[0].rows, 1) << "only the placeholder while Expand runs";
    EXPECT_EQ(expand_seen[0].cursor, Qt::WaitCursor);
    // The wait cursor has to be taken back once the load is over, or it would stay for the whole
    // application.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    EXPECT_TRUE(view->isExpanded(index(*halvo)));
    EXPECT_TRUE(halvo->expanded());
    EXPECT_EQ(inserted.count(), 1) << "one insertion for the whole load";
    auto first = view->visualRect(view->tree_model().index(0, 0, index(*halvo)));
    // It is not enough that the children exist: the first one must lie in the visible part of the
    // view.
    EXPECT_TRUE(view->viewport()->rect().intersects(first));
    ASSERT_EQ(loads.count(), 1);
    // The second argument counts inserted nodes: three tables and three placeholders make 6.
    EXPECT_EQ(loads[0][1].toLongLong(), 6) << "three tables, each with its placeholder";
}

INSTANTIATE_TEST_SUITE_P(Ways, OpenTest,
    ::testing::Values(OpenWay { "ArrowClick",
                          [](TreeViewWidgetTest&, QWidget& viewport, QWidget&, QPoint, QPoint arrow) {
                              QTest::mouseClick(&viewport, Qt::LeftButton, {}, arrow);
                          } },
        OpenWay { "RightKey",
            [](TreeViewWidgetTest& fixture, QWidget&, QWidget& view, QPoint, QPoint) {
                // Keys act on the current node, so that has to be set before the key is sent.
                fixture.view->setCurrentIndex(fixture.index(*fixture.halvo));
                QTest::keyClick(&view, Qt::Key_Right);
            } },
        OpenWay { "PlusKey",
            [](TreeViewWidgetTest& fixture, QWidget&, QWidget& view, QPoint, QPoint) {
                fixture.view->setCurrentIndex(fixture.index(*fixture.halvo));
                QTest::keyClick(&view, Qt::Key_Plus);
            } },
        OpenWay { "DoubleClick",
            [](TreeViewWidgetTest&, QWidget& viewport, QWidget&, QPoint centre, QPoint) {
                QTest::mouseDClick(&viewport, Qt::LeftButton, {}, centre);
            } }),
    [](const ::testing::TestParamInfo<OpenWay>& way) { return std::string(way.param.name); });

TEST_F(TreeViewWidgetTest, LeftClosesWithoutAnEventAndOpeningAgainRaisesExpandAgain)
{
    view->setCurrentIndex(index(*halvo));
    QTest::keyClick(view.get(), Qt::Key_Right);
    QTest::keyClick(view.get(), Qt::Key_Left);
    // Closing must reach both sides: the view's own state and the node's expanded flag.
    EXPECT_FALSE(view->isExpanded(index(*halvo)));
    EXPECT_FALSE(halvo->expanded());
    EXPECT_EQ(events.count("Expand"), 1u);
    QTest::keyClick(view.get(), Qt::Key_Right);
    EXPECT_EQ(events.count("Expand"), 2u);
    // The second Expand found three children, so load returned early; loading again would have
    // changed the count.
    EXPECT_EQ(halvo->children(), 3) << "loaded once";
}

TEST_F(TreeViewWidgetTest, ArrowsMoveTheCurrentNodeWithoutEvents)
{
    view->setCurrentIndex(index(*halvo));
    // HALVO is closed, so the next visible row is its sibling SCOTT and not the placeholder.
    QTest::keyClick(view.get(), Qt::Key_Down);
    EXPECT_EQ(view->tree_model().node(view->currentIndex()), scott.get());
    EXPECT_TRUE(scott->selected()) << "the highlight follows the keyboard";
    QTest::keyClick(view.get(), Qt::Key_Left);
    EXPECT_EQ(view->tree_model().node(view->currentIndex()), root.get()) << "Left on a closed node goes to its parent";
    EXPECT_TRUE(root->selected());
    EXPECT_EQ(events.count("NodeClick"), 0u);
    EXPECT_EQ(events.count("Expand"), 0u);
}

TEST_F(TreeViewWidgetTest, AClickRaisesNodeClickThenOneMouseUp)
{
    QSignalSpy loads(view.get(), &TreeViewWidget::load_finished);
    auto at = centre(*scott);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    // Checking the total also rules out an Expand or a second MouseUp.
    ASSERT_EQ(events.raised.size(), 2u);
    EXPECT_EQ(events.raised[0].event, "NodeClick");
    EXPECT_EQ(events.raised[0].node, scott);
    EXPECT_EQ(events.raised[1].event, "MouseUp");
    EXPECT_TRUE(scott->selected());
    EXPECT_EQ(view->tree_model().node(view->currentIndex()), scott.get());
    // The signal comes once for a plain click too, although no node was opened.
    EXPECT_EQ(loads.count(), 1);
}

TEST_F(TreeViewWidgetTest, SpaceOnTheCurrentNodeRaisesNodeClick)
{
    view->setCurrentIndex(index(*halvo));
    QTest::keyClick(view.get(), Qt::Key_Space);
    // The keyboard gives NodeClick alone, without the MouseUp that follows it after a real click.
    ASSERT_EQ(events.raised.size(), 1u);
    EXPECT_EQ(events.raised[0].event, "NodeClick");
    EXPECT_EQ(events.raised[0].node, halvo);
}

TEST_F(TreeViewWidgetTest, AClickOnTheArrowRaisesNoNodeClick)
{
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, arrow(*halvo));
    EXPECT_EQ(events.count("NodeClick"), 0u);
    EXPECT_EQ(events.count("MouseUp"), 1u);
}

// A node without children has no arrow: a click where the arrow would be is a click on the node.
TEST_F(TreeViewWidgetTest, AClickWhereALeafsArrowWouldBeIsANodeClick)
{
    auto leaf = add_child(*root, u"PUBLIC", u"User");
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, arrow(*leaf));
    EXPECT_EQ(events.count("Expand"), 0u);
    ASSERT_EQ(events.count("NodeClick"), 1u);
    EXPECT_EQ(events.raised[0].node, leaf);
    EXPECT_TRUE(leaf->selected());
    EXPECT_FALSE(view->isExpanded(index(*leaf)));
}

// A mouse button with modifiers and the codes the event must carry. Buttons are 1 for left, 2 for
// right and 4 for middle; the shift code adds 1 for Shift, 2 for Ctrl and 4 for Alt, so all three
// give 7.
struct Release {
    const char* name;
    Qt::MouseButton button;
    Qt::KeyboardModifiers modifiers;
    std::int16_t button_code;
    std::int16_t shift_code;
};

class MouseUpTest : public TreeViewWidgetTest, public ::testing::WithParamInterface<Release> { };

TEST_P(MouseUpTest, OneReleaseIsOneMouseUpInTwips)
{
    const auto& release = GetParam();
    QPoint at(37, 151); // below the rows: no node under it
    QTest::mouseClick(view->viewport(), release.button, release.modifiers, at);
    ASSERT_EQ(events.count("MouseUp"), 1u);
    // No node was clicked, so the last event is the MouseUp just counted.
    const auto& up = events.raised.back();
    EXPECT_EQ(up.button, release.button_code);
    EXPECT_EQ(up.shift, release.shift_code);
    EXPECT_DOUBLE_EQ(view->twips_per_pixel(), 15.0) << "offscreen screens have 96 dpi";
    EXPECT_FLOAT_EQ(up.x, static_cast<float>(in_tree(at).x() * 15));
    EXPECT_FLOAT_EQ(up.y, static_cast<float>(in_tree(at).y() * 15));
    EXPECT_EQ(events.count("NodeClick"), 0u);
}

INSTANTIATE_TEST_SUITE_P(Buttons, MouseUpTest,
    ::testing::Values(Release { "Left", Qt::LeftButton, {}, 1, 0 }, Release { "Right", Qt::RightButton, {}, 2, 0 },
        Release { "Middle", Qt::MiddleButton, {}, 4, 0 },
        Release { "ShiftLeft", Qt::LeftButton, Qt::ShiftModifier, 1, 1 },
        Release { "CtrlRight", Qt::RightButton, Qt::ControlModifier, 2, 2 },
        Release { "AltLeft", Qt::LeftButton, Qt::AltModifier, 1, 4 },
        Release { "AllLeft", Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier, 1, 7 }),
    [](const ::testing::TestParamInfo<Release>& release) { return std::string(release.param.name); });

TEST_F(TreeViewWidgetTest, BorderStyleAndSizeFollowTheWidget)
{
    EXPECT_EQ(view->frameShape(), QFrame::Box);
    EXPECT_EQ(view->frameWidth(), 1);
    // Changes made on the tree after the view was built must show at once, in both directions.
    tree.set_border_style(0);
    EXPECT_EQ(view->frameShape(), QFrame::NoFrame);
    EXPECT_EQ(view->frameWidth(), 0);
    tree.set_border_style(1);
    EXPECT_EQ(view->frameWidth(), 1);

    EXPECT_EQ(view->size(), QSize(320, 240));
    // 3000 / 15 = 200 and 1500 / 15 = 100 pixels.
    tree.set_width(3000);
    tree.set_height(1500);
    EXPECT_EQ(view->size(), QSize(200, 100));
}

TEST_F(TreeViewWidgetTest, ExpandedAndHighlightSetByCodeShow)
{
    scott->set_expanded(true);
    EXPECT_TRUE(view->isExpanded(index(*scott)));
    // Three rows in place of the placeholder show that load ran, so opening a node from code
    // raises Expand as well.
    EXPECT_EQ(view->tree_model().rowCount(index(*scott)), 3);
    // Selecting from code moves the view's current row, but NodeClick is kept for the user's own
    // input.
    halvo->set_selected(true);
    EXPECT_EQ(view->tree_model().node(view->currentIndex()), halvo.get());
    EXPECT_EQ(events.count("NodeClick"), 0u);
}

TEST_F(TreeViewWidgetTest, NodesAddedOpenShowOpen)
{
    {
        UpdateBatch batch(tree);
        auto user = add_child(*root, u"ZED", u"User");
        add_child(*user, u"T1", u"Table");
        // The node is opened while the batch still hides it from the model, so the open state has
        // to be applied when its row appears.
        user->set_expanded(true);
    }
    // Positions count from 1. The batch added ZED and then T1, so T1 is at count() and ZED one
    // before it.
    auto zed = tree.nodes().item(tree.nodes().count() - 1);
    EXPECT_TRUE(view->isExpanded(index(*zed)));
}

TEST_F(TreeViewWidgetTest, ClearEmptiesTheView)
{
    tree.nodes().clear();
    EXPECT_EQ(view->tree_model().rowCount(), 0);
    // A click on the emptied view finds no node, yet the release is still reported.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_EQ(events.count("NodeClick"), 0u);
    EXPECT_EQ(events.count("MouseUp"), 1u);
}

}
}
