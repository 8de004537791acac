#include "StudioOnAFile.h"

#include "vyn/studio/QueryRunner.h"
#include "vyn/studio/ResultModel.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>

namespace vyn::studio::test {
namespace {

// Endless: a row comes every 20,000 steps, so the server's reads of a few hundred rows come while
// the first batch of the grid is far from full.
constexpr const char* kSlowRows
    = "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n) SELECT x FROM n WHERE x % 20000 = 0";
// Endless, and no row ever comes.
constexpr const char* kNoRows
    = "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n) SELECT x FROM n WHERE x < 0";

constexpr int kPatience = 30000;

// The studio on a small SQLite file, with a query runner to watch.
class QueryRunTest : public StudioOnAFile {
protected:
    QString file() override
    {
        auto file = files.filePath("shop.db");
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open(file.toUtf8().constData(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db,
                      "CREATE TABLE items(id INTEGER PRIMARY KEY, name TEXT);"
                      "INSERT INTO items VALUES (1, 'tea'), (2, 'milk');",
                      nullptr, nullptr, nullptr),
            SQLITE_OK);
        sqlite3_close(db);
        return file;
    }

    bool running() const { return window->query_runner().running(); }
    void start(const char* sql) const
    {
        window->query_pane().setPlainText(QString::fromLatin1(sql));
        window->run_statement();
        ASSERT_TRUE(running());
    }
    void wait_until_stopped() const
    {
        ASSERT_TRUE(QTest::qWaitFor([this] { return !running(); }, kPatience));
    }
    // The window goes on taking input while the query runs: what is typed arrives.
    void expect_responsive() const
    {
        auto& query = window->query_pane();
        query.moveCursor(QTextCursor::End);
        QTest::keyClicks(&query, " -- typed meanwhile");
        QTest::qWait(50);
        EXPECT_TRUE(query.toPlainText().endsWith(" -- typed meanwhile"));
        EXPECT_TRUE(running());
    }
    // The same session answers afterwards.
    void expect_usable_again() const
    {
        window->query_pane().setPlainText("SELECT name FROM items ORDER BY id");
        window->run_statement();
        wait_until_stopped();
        EXPECT_EQ(window->query_error(), "");
        ASSERT_EQ(window->rows().rowCount(), 2);
        EXPECT_EQ(window->rows().index(1, 0).data().toString(), "milk");
    }

    QTemporaryDir files;
};

TEST_F(QueryRunTest, RowsShowWhileTheQueryRunsAndCancelStopsIt)
{
    start(kSlowRows);
    ASSERT_TRUE(QTest::qWaitFor([this] { return window->rows().rowCount() >= 2; }, kPatience));
    EXPECT_TRUE(running()) << "the rows come before the query ends";
    EXPECT_EQ(window->rows().index(1, 0).data().toString(), "40000");
    EXPECT_TRUE(window->status().startsWith("Running for ")) << window->status().toStdString();
    EXPECT_TRUE(window->status().contains(" rows so far")) << window->status().toStdString();
    expect_responsive();

    window->run_statement();
    EXPECT_EQ(window->status(), "A query runs: cancel it first (Escape)");
    auto* cancel = window->findChild<QPushButton*>("cancel-query");
    ASSERT_TRUE(cancel);
    ASSERT_TRUE(cancel->isEnabled());
    QElapsedTimer took;
    took.start();
    QTest::mouseClick(cancel, Qt::LeftButton);
    wait_until_stopped();
    EXPECT_LT(took.elapsed(), 5000);
    EXPECT_TRUE(window->query_error().startsWith("Error 3032: ")) << window->query_error().toStdString();
    EXPECT_GE(window->rows().rowCount(), 2) << "the rows read stay";
    EXPECT_FALSE(window->rows().complete());
    EXPECT_FALSE(cancel->isEnabled());
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    expect_usable_again();
}

TEST_F(QueryRunTest, EscapeStopsAQueryThatHasGivenNoRowYet)
{
    start(kNoRows);
    QTest::qWait(300);
    ASSERT_TRUE(running());
    EXPECT_EQ(window->rows().rowCount(), 0);
    expect_responsive();
    QTest::keyClick(&window->query_pane(), Qt::Key_Escape);
    wait_until_stopped();
    EXPECT_TRUE(window->query_error().startsWith("Error 3032: ")) << window->query_error().toStdString();
    EXPECT_FALSE(window->rows().complete());
    expect_usable_again();
}

// A new connection ends what runs on the earlier one, and the window's end waits for the query.
TEST_F(QueryRunTest, ConnectingAgainOrClosingEndsTheRunningQuery)
{
    start(kNoRows);
    window->connect_control();
    EXPECT_FALSE(running());
    EXPECT_EQ(window->rows().columnCount(), 0);
    expect_usable_again();
    start(kNoRows);
    window.reset();
}

// Rows of the same database stay over a reconnect, still as a part of the result: they can no
// longer be fetched on, and an export says so instead of writing part of them.
TEST_F(QueryRunTest, AReconnectKeepsAPartOfAResultAsAPart)
{
    window->query_pane().setPlainText(
        "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 25000) SELECT x FROM n");
    window->run_statement();
    wait_until_stopped();
    ASSERT_EQ(window->rows().rowCount(), ResultModel::kBatch);
    window->connect_control();
    ASSERT_TRUE(window->connected());
    EXPECT_EQ(window->rows().rowCount(), ResultModel::kBatch);
    EXPECT_FALSE(window->rows().complete());
    EXPECT_FALSE(window->rows().canFetchMore());
    EXPECT_FALSE(window->export_rows(files.filePath("part.csv")));
    EXPECT_FALSE(QFileInfo::exists(files.filePath("part.csv")));
    EXPECT_EQ(window->query_error(), "The query stopped before its last row: run it again.");
}

}
}
