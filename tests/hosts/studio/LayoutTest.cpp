#include "StudioFixture.h"

#include "vyn/studio/MarkerLegend.h"
#include "vyn/studio/QueryTabs.h"

#include <QPlainTextEdit>
#include <QTabBar>
#include <QTabWidget>

namespace vyn::studio::test {
namespace {

TEST_F(StudioTest, TheLegendSaysWhatTheMarksMeanWithTheTreesImages)
{
    EXPECT_EQ(window->legend().meanings(),
        (QStringList { "ticked", "primary key", "foreign key", "check", "another owner's" }));
    EXPECT_EQ(window->legend().images_shown(), 5);
    EXPECT_TRUE(window->legend().isVisible());
}

// At the size the window starts with, every tab's label shows without scrolling the tab bar.
TEST_F(StudioTest, EveryTabShowsAtTheDefaultSize)
{
    window->resize(1100, 720);
    QCoreApplication::processEvents();
    for (auto* tabs : window->findChildren<QTabWidget*>()) {
        auto* bar = tabs->tabBar();
        EXPECT_LE(bar->sizeHint().width(), bar->width())
            << tabs->objectName().toStdString() << " with " << bar->count() << " tabs";
    }
}

// A pane's text field is made when its tab is first shown.
void show_tab_of(StudioWindow& window, const QString& member)
{
    for (auto* tabs : window.findChildren<QTabWidget*>())
        for (int tab = 0; tab < tabs->count(); ++tab)
            if (tabs->tabToolTip(tab) == member)
                tabs->setCurrentIndex(tab);
}

// A pane that answers only in the other mode says so while it is empty.
TEST_F(StudioTest, PanesOfTheOtherModeSaySo)
{
    const std::pair<const char*, const char*> panes[] = {
        { "GetSPCode", "Procedures on" },
        { "GetInOut", "Procedures on" },
        { "GetSQLStatement", "Procedures off" },
    };
    for (const auto& [member, hint] : panes) {
        show_tab_of(*window, member);
        auto* pane = window->findChild<QPlainTextEdit*>(member);
        ASSERT_TRUE(pane) << member;
        EXPECT_TRUE(pane->placeholderText().contains(hint)) << member << ": " << pane->placeholderText().toStdString();
    }
}

}
}
