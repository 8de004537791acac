/*
 * Checks that the Qt item model mirrors a TreeView through building, batches, removals, clearing
 * and attribute changes. Every test starts from a root with one user, whose only child is the
 * placeholder DUMNOD, and the tests then change the tree and watch the model's signals and
 * answers. Meanwhile a QAbstractItemModelTester checks the model on each signal, and its warnings
 * land in the log that TearDown requires to be empty.
 */
#include "QtSupport.h"

#include "vyn/widgets/ImageList.h"
#include "vyn/widgets/qt/TreeModel.h"

#include <QAbstractItemModelTester>
#include <QImage>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace vyn::widgets::qt::test {
namespace {

class TreeModelTest : public ::testing::Test {
protected:
    // The nodes exist before the model does, so the model has to pick up a filled tree when it is
    // constructed.
    void SetUp() override
    {
        root = tree.nodes().add({ .key = u"r", .text = u"Tarvex DB", .image = u"DB" });
        halvo = add_child(*root, u"HALVO", u"User", true);
        model = std::make_unique<TreeModel>(tree);
        tester = std::make_unique<QAbstractItemModelTester>(
            model.get(), QAbstractItemModelTester::FailureReportingMode::Warning);
    }
    void TearDown() override { EXPECT_TRUE(log.messages().isEmpty()) << log.messages().join('\n').toStdString(); }

    QString text(const QModelIndex& index) const { return model->data(index).toString(); }

    // Members are destroyed in reverse order: the tester goes before the model it watches, the
    // model before its tree, and the log last, so it still catches warnings given during
    // destruction.
    ModelTesterLog log;
    TreeView tree;
    Ref<Node> root;
    Ref<Node> halvo;
    std::unique_ptr<TreeModel> model;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

TEST_F(TreeModelTest, MirrorsTheTreeItWasMadeFor)
{
    auto top = model->index(0, 0);
    EXPECT_EQ(text(top), "Tarvex DB");
    EXPECT_EQ(model->data(top, TreeModel::ImageKeyRole).toString(), "DB");
    // No tag was set on the root, so the role answers with an invalid QVariant.
    EXPECT_EQ(model->data(top, TreeModel::TagRole), QVariant());
    auto user = model->index(0, 0, top);
    EXPECT_EQ(text(user), "HALVO");
    EXPECT_EQ(text(model->index(0, 0, user)), "DUMNOD");
    EXPECT_EQ(model->node(user), halvo.get());
    EXPECT_EQ(model->index_of(*halvo), user);
    EXPECT_EQ(model->parent(user), top);
}

TEST_F(TreeModelTest, AnswersNothingForABadIndex)
{
    EXPECT_FALSE(model->index(5, 0).isValid());
    // The model has a single column, so column 1 is out of range even for an existing row.
    EXPECT_FALSE(model->index(0, 1).isValid());
    EXPECT_FALSE(model->index(-1, 0).isValid());
    EXPECT_EQ(model->data(QModelIndex()), QVariant());
    EXPECT_EQ(model->flags(QModelIndex()), Qt::NoItemFlags);
    EXPECT_EQ(model->node(QModelIndex()), nullptr);
    EXPECT_FALSE(model->parent(QModelIndex()).isValid());
}

TEST_F(TreeModelTest, ABatchIsOneInsertion)
{
    QSignalSpy inserted(model.get(), &QAbstractItemModel::rowsInserted);
    // A baseline, so that only nodes inserted from here on are counted.
    auto before = model->inserted_nodes();
    {
        // The inner block ends the batch before the checks; the insertion is announced when the
        // batch closes.
        UpdateBatch batch(tree);
        for (int i = 0; i < 100; ++i) {
            add_child(*halvo, u"T" + ascii(std::to_string(i)), u"Table", true);
        }
    }
    ASSERT_EQ(inserted.count(), 1);
    // The arguments of rowsInserted are parent, first and last. Row 0 is the placeholder from
    // SetUp, so the 100 tables take rows 1 to 100 and the user ends up with 101 rows.
    EXPECT_EQ(inserted[0][1].toInt(), 1);
    EXPECT_EQ(inserted[0][2].toInt(), 100);
    auto user = model->index_of(*halvo);
    EXPECT_EQ(model->rowCount(user), 101);
    EXPECT_EQ(model->rowCount(model->index(100, 0, user)), 1) << "each table comes with its placeholder";
    // 100 tables and 100 placeholders make 200, although the signal covers just the tables' rows.
    EXPECT_EQ(model->inserted_nodes() - before, 200);
}

TEST_F(TreeModelTest, NodesOfAnOpenBatchAreNotShownYet)
{
    // The batch stays open until the test ends, so the row count is still 1, the placeholder,
    // while the tree already holds ORDERS too.
    UpdateBatch batch(tree);
    add_child(*halvo, u"ORDERS", u"Table");
    EXPECT_EQ(model->rowCount(model->index_of(*halvo)), 1);
}

TEST_F(TreeModelTest, RemovalsAndClearFollowTheTree)
{
    QSignalSpy removed(model.get(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(model.get(), &QAbstractItemModel::modelReset);
    add_child(*halvo, u"ORDERS", u"Table");
    // The first child is the placeholder. Once it is gone, ORDERS moves from row 1 to row 0.
    tree.nodes().remove(halvo->child()->index());
    ASSERT_EQ(removed.count(), 1);
    auto user = model->index_of(*halvo);
    ASSERT_EQ(model->rowCount(user), 1);
    EXPECT_EQ(text(model->index(0, 0, user)), "ORDERS");

    tree.nodes().remove(halvo->index());
    // The fixture's Ref still refers to the node after it has left the tree, so the model can be
    // asked about it and must answer with an invalid index.
    EXPECT_FALSE(model->index_of(*halvo).isValid());
    EXPECT_EQ(model->rowCount(model->index(0, 0)), 0);

    tree.nodes().clear();
    // Clearing is announced as one model reset.
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(model->rowCount(), 0);
}

TEST_F(TreeModelTest, AttributeChangesAreDataChanges)
{
    struct Case {
        std::function<void(Node&)> change;
        int role;
        // The text expected under the role; a null string skips that comparison, as for
        // DecorationRole, which yields an icon.
        QString shown;
    };
    const Case cases[] = {
        { [](Node& n) { n.set_image(u"SelTable"); }, Qt::DecorationRole, {} },
        { [](Node& n) { n.set_image(u"rSelTable"); }, TreeModel::ImageKeyRole, "rSelTable" },
        { [](Node& n) { n.set_text(u"ORDERS2"); }, Qt::DisplayRole, "ORDERS2" },
        { [](Node& n) { n.set_tag(u"Table"); }, TreeModel::TagRole, "Table" },
    };
    auto table = add_child(*halvo, u"ORDERS", u"Table");
    auto index = model->index_of(*table);
    for (const auto& c : cases) {
        // A new spy for each case keeps the count at 1 instead of adding up over the cases.
        QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
        c.change(*table);
        ASSERT_EQ(changed.count(), 1);
        // The arguments of dataChanged are the first index, the last index and the list of changed
        // roles.
        EXPECT_EQ(changed[0][0].toModelIndex(), index);
        EXPECT_TRUE(changed[0][2].value<QList<int>>().contains(c.role)) << c.role;
        if (!c.shown.isNull()) {
            EXPECT_EQ(model->data(index, c.role).toString(), c.shown);
        }
    }
}

TEST_F(TreeModelTest, IconsAreTheImageListsPixels)
{
    ImageList images;
    // Positions in the image list run from 1 to count() inclusive.
    for (std::int16_t i = 1; i <= images.count(); ++i) {
        auto icon = model->icon(images.key_at(i));
        ASSERT_FALSE(icon.isNull()) << i;
        auto shown
            = icon.pixmap(ImageList::kWidth, ImageList::kHeight).toImage().convertToFormat(QImage::Format_RGBA8888);
        const auto& image = images.image(i);
        ASSERT_EQ(shown.width(), image.width());
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                auto colour = image.pixel(x, y);
                auto pixel = shown.pixelColor(x, y);
                // Mask pixels have to be fully transparent; their colour does not matter.
                if (colour == Image::kMask) {
                    EXPECT_EQ(pixel.alpha(), 0);
                } else {
                    auto expected = rgb(colour);
                    // QColor equality includes alpha, so this also requires the pixel to be
                    // opaque. ASSERT ends the test at the first wrong pixel instead of reporting
                    // hundreds.
                    ASSERT_EQ(pixel, QColor(expected.red, expected.green, expected.blue)) << i << " " << x << "," << y;
                }
            }
    }
    EXPECT_TRUE(model->icon(u"NoSuchKey").isNull());
    EXPECT_TRUE(model->data(model->index(0, 0, model->index_of(*halvo)), Qt::DecorationRole).value<QIcon>().isNull())
        << "the placeholder has no image";
}

}
}
