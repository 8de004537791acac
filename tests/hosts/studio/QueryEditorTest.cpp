#include "StudioFixture.h"

#include "vyn/studio/QueryEditor.h"
#include "vyn/studio/QueryTabs.h"
#include "vyn/studio/ResultModel.h"
#include "vyn/studio/SqlHighlighter.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QFile>
#include <QPlainTextEdit>
#include <QSettings>
#include <QToolButton>

namespace vyn::studio::test {
namespace {

using Kind = SqlHighlighter::Kind;

TEST(SqlHighlighter, TellsWordsStringsNamesNumbersAndComments)
{
    const QString line = QStringLiteral("select 'it''s from' from \"Order by\" where qty = 42 -- from the end");
    const std::pair<const char*, Kind> cases[] = {
        { "select", Kind::Keyword },
        { "it''s", Kind::String },
        { "from'", Kind::String },
        { "from \"", Kind::Keyword },
        { "Order by", Kind::QuotedName },
        { "qty", Kind::Plain },
        { "42", Kind::Number },
        { "-- from", Kind::Comment },
        { "end", Kind::Comment },
    };
    for (const auto& [text, kind] : cases) {
        auto position = static_cast<int>(line.indexOf(QString::fromUtf8(text)));
        ASSERT_GE(position, 0) << text;
        EXPECT_EQ(SqlHighlighter::kind_at(line, position), kind) << text;
    }
}

class QueryEditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        editor.set_names({ "ORDERS", "ORDER_LINES", "CUSTOMERS", "ORDERS" });
        editor.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
        editor.setFocus();
    }
    QueryEditor editor;
};

TEST_F(QueryEditorTest, TwoLettersOfferTheNamesAndTabTakesOne)
{
    QTest::keyClicks(&editor, "select * from or");
    ASSERT_TRUE(editor.completer().popup()->isVisible());
    EXPECT_EQ(editor.completer().completionCount(), 2) << "a name loaded twice is offered once";
    QTest::keyClick(editor.completer().popup(), Qt::Key_Tab);
    EXPECT_EQ(editor.toPlainText(), "select * from ORDER_LINES") << "the first offered, in case-blind order";
    EXPECT_FALSE(editor.completer().popup()->isVisible());
}

TEST_F(QueryEditorTest, CtrlSpaceOffersAtOnceAndEscapeKeepsTheText)
{
    QTest::keyClicks(&editor, "c");
    EXPECT_FALSE(editor.completer().popup()->isVisible()) << "one letter offers nothing";
    QTest::keyClick(&editor, Qt::Key_Space, Qt::ControlModifier);
    ASSERT_TRUE(editor.completer().popup()->isVisible());
    QTest::keyClick(editor.completer().popup(), Qt::Key_Escape);
    EXPECT_EQ(editor.toPlainText(), "c");
    EXPECT_FALSE(editor.completer().popup()->isVisible());
}

TEST(QueryTabs, AnotherTabKeepsItsOwnTextAndOneAlwaysStays)
{
    QueryTabs tabs;
    tabs.current().setPlainText("select 1");
    auto* more = tabs.findChild<QToolButton*>("new-query");
    ASSERT_TRUE(more);
    more->click();
    ASSERT_EQ(tabs.count(), 2);
    EXPECT_EQ(tabs.currentIndex(), 1);
    EXPECT_EQ(tabs.current().toPlainText(), "");
    tabs.current().setPlainText("select 2");
    tabs.setCurrentIndex(0);
    EXPECT_EQ(tabs.current().toPlainText(), "select 1");
    emit tabs.tabCloseRequested(0);
    ASSERT_EQ(tabs.count(), 1);
    EXPECT_EQ(tabs.current().toPlainText(), "select 2");
    emit tabs.tabCloseRequested(0);
    EXPECT_EQ(tabs.count(), 1) << "the last tab stays";
}

TEST(QueryHistory, KeepsNoPasswordNorSecret)
{
    const std::tuple<const char*, const char*, bool> cases[] = {
        { "select * from orders", "halvo", true },
        { "select * from users where name = 'halvo'", "halvo", false },
        { "alter user scott identified by tiger", "", false },
        { "ALTER ROLE x PASSWORD 'y'", "", false },
        { "select api_key from settings", "", false },
        { "select secret from vault", "", false },
        { "select passwords_changed from audit", "", true },
    };
    for (const auto& [sql, password, kept] : cases)
        EXPECT_EQ(QueryHistory::may_keep(QString::fromUtf8(sql), QString::fromUtf8(password)), kept) << sql;
}

class QueryHistoryWindowTest : public StudioDatabaseTest {
protected:
    void SetUp() override
    {
        StudioDatabaseTest::SetUp();
        if (IsSkipped())
            return;
        QueryHistory().clear();
        window->connect_control();
        ASSERT_TRUE(window->connected()) << messages.join('\n').toStdString();
    }
    void run(const QString& sql) const
    {
        window->query_pane().setPlainText(sql);
        run_query();
    }
};

// What ran comes back in the next window; the password typed for the login is in no statement
// kept nor anywhere in the settings file.
TEST_F(QueryHistoryWindowTest, WhatRanIsKeptBetweenRunsWithoutThePassword)
{
    run("select ORDER_ID from HALVO.ORDERS");
    run("select * from HALVO.CUSTOMERS where NAME <> 'halvo'");
    run("select count(*) from HALVO.ORDERS");
    run("select ORDER_ID from HALVO.ORDERS");
    window.reset();
    StudioWindow again;
    EXPECT_EQ(again.history().statements(),
        (QStringList { "select ORDER_ID from HALVO.ORDERS", "select count(*) from HALVO.ORDERS" }));
    QSettings settings;
    settings.sync();
    QFile file(settings.fileName());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << settings.fileName().toStdString();
    EXPECT_FALSE(file.readAll().contains("halvo"));
    auto* history = again.findChild<QToolButton*>("history");
    ASSERT_TRUE(history);
    emit history->menu()->aboutToShow();
    ASSERT_FALSE(history->menu()->actions().isEmpty());
    history->menu()->actions().constLast()->trigger();
    EXPECT_EQ(again.query_pane().toPlainText(), "select count(*) from HALVO.ORDERS");
}

TEST_F(QueryHistoryWindowTest, EachTabRunsItsOwnQueryAndOffersTheLoadedNames)
{
    open(u"Tarvex DB");
    open(u"HALVO");
    run("select ORDER_ID from HALVO.ORDERS");
    auto& tabs = window->query_tabs();
    tabs.add_tab();
    EXPECT_EQ(&window->query_pane(), &tabs.current());
    tabs.current().setFocus();
    QTest::keyClicks(&tabs.current(), "select * from HALVO.CU");
    ASSERT_TRUE(tabs.current().completer().popup()->isVisible());
    QTest::keyClick(tabs.current().completer().popup(), Qt::Key_Return);
    EXPECT_EQ(window->query_pane().toPlainText(), "select * from HALVO.CUSTOMERS");
    run_query();
    EXPECT_EQ(window->rows().columnCount(), 2) << window->query_error().toStdString();
    EXPECT_EQ(tabs.editor(0).toPlainText(), "select ORDER_ID from HALVO.ORDERS");
}

}
}
