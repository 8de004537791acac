#include "vyn/widgets/qt/VynTreeViewWidget.h"
#include "vyn/framework/Font.h"
#include "vyn/widgets/ImageList.h"
#include "vyn/widgets/qt/Pixmap.h"
#include "vyn/widgets/qt/TreeModel.h"
#include "vyn/widgets/qt/TreeViewWidget.h"

#include "ui_CatalogForm.h"

#include <QBuffer>
#include <QFile>
#include <QPluginLoader>
#include <QSignalSpy>
#include <QTest>
#include <QUiLoader>
#include <QtDesigner/QFormBuilder>
#include <QtUiPlugin/QDesignerCustomWidgetInterface>

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

namespace vyn {
namespace {

// What CatalogForm.ui sets, as the control reports it (by its property names).
void expect_catalog_form_properties(VynTreeViewWidget& widget)
{
    // ASSERT leaves this function but not the calling test. It must come first, since everything
    // below uses the control.
    ASSERT_NE(widget.control(), nullptr) << widget.placementError().toStdString();
    auto& control = *widget.control();
    EXPECT_EQ(control.get("DatabaseAlias").to_string(), u"tvxd");
    EXPECT_EQ(control.get("UserName").to_string(), u"SCOTT");
    for (auto property : { "StoredProcedure", "MasterTableSelection", "Enabled" })
        EXPECT_TRUE(control.get(property).to_bool()) << property;
    EXPECT_EQ(control.get("ForeColor").to_int32(), 255);
    EXPECT_EQ(control.get("BackStyle").to_int32(), 1);
    auto font = font_description(control.get("Font").to_object().get());
    EXPECT_EQ(font.name, u"DejaVu Serif");
    EXPECT_DOUBLE_EQ(font.size, 12);
    EXPECT_TRUE(font.bold);
    // Nothing in the form touches the password.
    EXPECT_EQ(control.get("Password").to_string(), u"");
}

TEST(VynTreeViewWidgetTest, UiFileLoadsThroughTheDesignerPlugin)
{
    QUiLoader loader;
    // Drops the default plug-in folders, so the widget can only come from the folder this build
    // names.
    loader.clearPluginPaths();
    loader.addPluginPath(QStringLiteral(VYN_DESIGNER_PLUGIN_DIR));
    // Checked before loading, so a plug-in that was not found is told apart from a form that does
    // not load.
    ASSERT_TRUE(loader.availableWidgets().contains(QStringLiteral("vyn::VynTreeViewWidget")));
    QFile file(QStringLiteral(VYN_FORMS_DIR "/CatalogForm.ui"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    std::unique_ptr<QWidget> form(loader.load(&file));
    ASSERT_NE(form, nullptr) << loader.errorString().toStdString();
    auto* widget = form->findChild<VynTreeViewWidget*>(QStringLiteral("catalog"));
    ASSERT_NE(widget, nullptr);
    expect_catalog_form_properties(*widget);
}

// What Designer shows of the plugin: the control's own image, a drop that shows a tree with a
// word on it, a colour for foreColor, a choice of values for backStyle and controlEnabled ticked.
TEST(VynTreeViewWidgetTest, TheDesignerPluginOffersTheWidgetAsDesignerShowsIt)
{
    QPluginLoader plugin(QStringLiteral(VYN_DESIGNER_PLUGIN_DIR "/libvyn_designer.so"));
    auto* widgets = qobject_cast<QDesignerCustomWidgetInterface*>(plugin.instance());
    ASSERT_NE(widgets, nullptr) << plugin.errorString().toStdString();
    EXPECT_FALSE(widgets->icon().isNull());
    // At two pixels a unit the icon is the bitmap drawn at that size, not the small one enlarged.
    auto large = widgets->icon().pixmap(QSize(16, 15), 2.0);
    EXPECT_EQ(large.size(), QSize(32, 30));
    EXPECT_EQ(large.toImage().convertToFormat(QImage::Format_RGBA8888),
        widgets::qt::pixmap_of(widgets::toolbox_bitmap(2)).toImage().convertToFormat(QImage::Format_RGBA8888));
    EXPECT_TRUE(widgets->domXml().contains(QStringLiteral("<property name=\"controlEnabled\"><bool>true</bool>")));
    QWidget form;
    std::unique_ptr<QWidget> dropped(widgets->createWidget(&form));
    auto* widget = qobject_cast<VynTreeViewWidget*>(dropped.get());
    ASSERT_NE(widget, nullptr);
    ASSERT_NE(widget->treeView(), nullptr) << widget->placementError().toStdString();
    EXPECT_FALSE(widget->treeView()->placeholder_text().isEmpty());
    const auto* meta = widget->metaObject();
    auto fore = meta->property(meta->indexOfProperty("foreColor"));
    EXPECT_EQ(fore.metaType(), QMetaType::fromType<QColor>());
    auto back = meta->property(meta->indexOfProperty("backStyle"));
    ASSERT_TRUE(back.isEnumType());
    EXPECT_STREQ(back.enumerator().valueToKey(1), "Opaque");
    widget->setProperty("foreColor", QColor(0x12, 0x34, 0x56));
    EXPECT_EQ(widget->control()->get("ForeColor").to_int32(), 0x563412) << "an OLE colour: 0x00BBGGRR";
    EXPECT_EQ(widget->foreColor(), QColor(0x12, 0x34, 0x56));
}

TEST(VynTreeViewWidgetTest, UicGeneratedCodeBuildsTheForm)
{
    // The class in ui_CatalogForm.h is generated from the form at build time, so no plug-in is
    // involved here.
    QWidget form;
    Ui::CatalogForm ui;
    ui.setupUi(&form);
    expect_catalog_form_properties(*ui.catalog);
}

TEST(VynTreeViewWidgetTest, SavedFormKeepsPropertiesButNeverThePassword)
{
    QWidget form;
    form.setObjectName(QStringLiteral("form"));
    // The form is the parent and deletes the widget.
    auto* widget = new VynTreeViewWidget(&form);
    widget->setObjectName(QStringLiteral("catalog"));
    widget->setDatabaseAlias(QStringLiteral("saved-alias"));
    widget->setPassword(QStringLiteral("s3cret-word"));
    // Shows that the password did reach the control; otherwise its absence from the saved text
    // would prove nothing.
    EXPECT_EQ(widget->control()->get("Password").to_string(), u"s3cret-word");

    QBuffer saved;
    saved.open(QIODevice::WriteOnly);
    QFormBuilder().save(&saved, &form);
    auto text = QString::fromUtf8(saved.data());
    // The alias must be there, which shows that the widget's properties were written at all.
    EXPECT_TRUE(text.contains(QStringLiteral("saved-alias"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("s3cret-word"))) << text.toStdString();
}

// The widget on the sample database, as a Qt developer uses it.
class ConnectedWidgetTest : public ::testing::Test {
protected:
    // The failed signal is wired up before connecting, so an error during the connection or later
    // fails the test with its message.
    void SetUp() override
    {
        widget.resize(320, 400);
        widget.setDatabaseAlias(QStringLiteral("tvxd"));
        widget.setUserName(QStringLiteral("HALVO"));
        widget.setPassword(QStringLiteral("halvo"));
        QObject::connect(&widget, &VynTreeViewWidget::failed,
            [](const QString& message) { ADD_FAILURE() << message.toStdString(); });
        widget.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
        widget.connectToTarvex();
    }

    // Finds a node by the texts on the way to it, one level at a time: the first text is sought
    // among the top rows, the next among the children of that match. An unknown text gives an
    // invalid index. Only nodes already in the model are found, so a user must be opened before a
    // path leads to its tables.
    QModelIndex row(const QStringList& path)
    {
        auto& model = widget.treeView()->tree_model();
        QModelIndex index;
        for (const auto& text : path) {
            auto matches = model.match(model.index(0, 0, index), Qt::DisplayRole, text, 1, Qt::MatchExactly);
            if (matches.isEmpty())
                return {};
            index = matches.front();
        }
        return index;
    }

    VynTreeViewWidget widget;
};

TEST_F(ConnectedWidgetTest, ClickingATableGivesItsStatement)
{
    auto* view = widget.treeView();
    view->open(row({ QStringLiteral("Tarvex DB"), QStringLiteral("HALVO") }));
    // The path is looked up after open has returned, when ORDERS has been loaded.
    view->click(row({ QStringLiteral("Tarvex DB"), QStringLiteral("HALVO"), QStringLiteral("ORDERS") }));
    EXPECT_EQ(widget.getSQLStatement(), QStringLiteral("SELECT ORDER_ID, AMOUNT FROM HALVO.ORDERS"));
    // The separator goes between owner and table, and the trailing space is part of the result.
    EXPECT_EQ(widget.getSelectedTables(QStringLiteral(".")), QStringLiteral("HALVO.ORDERS "));
}

TEST_F(ConnectedWidgetTest, ReleasedButtonsRaiseMouseUp)
{
    struct Case {
        Qt::MouseButton button;
        Qt::KeyboardModifiers modifiers;
        int expected_button;
        int expected_shift;
    };
    // The shift code is a sum: Shift 1 and Alt 4 make 5.
    const Case cases[] = {
        { Qt::LeftButton, Qt::NoModifier, 1, 0 },
        { Qt::RightButton, Qt::ControlModifier, 2, 2 },
        { Qt::MiddleButton, Qt::ShiftModifier | Qt::AltModifier, 4, 5 },
    };
    auto* viewport = widget.treeView()->viewport();
    const QPoint where(40, 30);
    for (const auto& c : cases) {
        // Made anew in each round, so exactly one signal is expected every time.
        QSignalSpy spy(&widget, &VynTreeViewWidget::mouseUp);
        QTest::mouseClick(viewport, c.button, c.modifiers, where);
        ASSERT_EQ(spy.count(), 1) << c.expected_button;
        auto twips = widget.treeView()->twips_per_pixel();
        // Positions are reported relative to the tree, frame included, and in twips. With the
        // viewport at (1, 1) and 15 twips per pixel, (40, 30) becomes 615 and 465.
        auto in_tree = where + viewport->pos();
        EXPECT_EQ(spy[0][0].toInt(), c.expected_button);
        EXPECT_EQ(spy[0][1].toInt(), c.expected_shift);
        EXPECT_FLOAT_EQ(spy[0][2].toFloat(), static_cast<float>(in_tree.x() * twips));
        EXPECT_FLOAT_EQ(spy[0][3].toFloat(), static_cast<float>(in_tree.y() * twips));
    }
}

TEST(VynTreeViewWidgetTest, FailedConnectShowsTheControlsMessageWithoutADialog)
{
    VynTreeViewWidget widget;
    widget.setDatabaseAlias(QStringLiteral("tvxd"));
    widget.setUserName(QStringLiteral("HALVO"));
    widget.setPassword(QStringLiteral("not-the-password"));
    QSignalSpy messages(&widget, &VynTreeViewWidget::messageShown);
    widget.connectToTarvex();
    // A refused login gives exactly one message, and the next check requires that it does not
    // repeat the password.
    ASSERT_EQ(messages.count(), 1);
    EXPECT_FALSE(messages[0][0].toString().contains(QStringLiteral("not-the-password")));
    EXPECT_EQ(widget.getSQLStatement(), QString());
}

TEST(VynTreeViewWidgetTest, UnregisteredControlShowsWhyAndFailsQuietly)
{
    // The process id keeps test runs going on at the same time from using the same file.
    auto file = std::filesystem::temp_directory_path() / ("vyn-empty-registry-" + std::to_string(::getpid()));
    // The temporary stream is closed at the end of this statement, so the text is in the file
    // before Registry gets its path.
    std::ofstream(file) << "# nothing registered\n";
    VynTreeViewWidget widget(Registry(file), nullptr);
    std::filesystem::remove(file);
    EXPECT_EQ(widget.control(), nullptr);
    EXPECT_TRUE(widget.placementError().contains(QStringLiteral("429"))) << widget.placementError().toStdString();
    QSignalSpy failures(&widget, &VynTreeViewWidget::failed);
    widget.setDatabaseAlias(QStringLiteral("tvxd"));
    EXPECT_EQ(widget.databaseAlias(), QString());
    EXPECT_EQ(widget.getSQLStatement(), QString());
    // The spy was made after construction, so the failed placement is not counted. The three calls
    // before this line give two failures between them.
    EXPECT_EQ(failures.count(), 2);
}

}
}
