#include "vyn/studio/StudioStyle.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

namespace vyn::studio::test {
namespace {

// How many pixels of the image are drawn at all.
int drawn_pixels(const QImage& image)
{
    int drawn = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            drawn += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
    return drawn;
}

// The marks the style draws itself come out at the size asked, drawn inside and clear at the
// edges, at the normal size and at twice it.
TEST(StudioStyleTest, DrawsItsOwnMarksAtTheSizeAsked)
{
    StudioStyle studio(QApplication::style()->name());
    const QStyle& style = studio;
    for (auto mark :
        { QStyle::SP_ArrowDown, QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_LineEditClearButton }) {
        for (int side : { 16, 32 }) {
            auto image = style.standardIcon(mark).pixmap(QSize(side, side)).toImage();
            SCOPED_TRACE(testing::Message() << "mark " << mark << " at " << side);
            ASSERT_EQ(image.size(), QSize(side, side));
            EXPECT_GT(drawn_pixels(image), side * side / 40);
            EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
            EXPECT_EQ(qAlpha(image.pixel(side - 1, side - 1)), 0);
        }
    }
}

TEST(StudioStyleTest, LeavesEveryOtherIconToTheStyleItWraps)
{
    StudioStyle studio(QApplication::style()->name());
    const QStyle& style = studio;
    auto wrapped = QApplication::style()->standardIcon(QStyle::SP_DialogOkButton).pixmap(16).toImage();
    EXPECT_EQ(style.standardIcon(QStyle::SP_DialogOkButton).pixmap(16).toImage(), wrapped);
}

}
}
