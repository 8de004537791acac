#include "StudioOnAFile.h"

#include "vyn/studio/FindPane.h"
#include "vyn/studio/QueryRunner.h"
#include "vyn/studio/ResultModel.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>

#include <unistd.h>

namespace vyn::studio::test {
namespace {

// More tables than the tree shows (a table and its columns' place take two of its 32,767 nodes),
// the one to find made last.
constexpr int kTables = 17000;
constexpr int kPatience = 60000;

// SQLite takes a while to make so many tables: the file is made once in the build tree, under a
// name of its own and then linked to its place unless one is there, so that test processes
// running at once each find it whole and never see it replaced.
std::filesystem::path many_tables_file()
{
    auto file = std::filesystem::path(VYN_SCREENSHOT_BUILD_DIR) / ("find-" + std::to_string(kTables) + "-tables.db");
    if (std::filesystem::exists(file))
        return file;
    auto made = file;
    made += "." + std::to_string(::getpid());
    std::filesystem::remove(made);
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(made.c_str(), &db), SQLITE_OK);
    std::string sql = "BEGIN;";
    for (int i = 0; i < kTables; ++i)
        sql += "CREATE TABLE t" + std::to_string(i) + "(id INTEGER, v TEXT);";
    sql += "CREATE TABLE far_away_orders(order_id INTEGER PRIMARY KEY, shipped_on TEXT, \"50%_off\" INTEGER);"
           "INSERT INTO far_away_orders VALUES (7, '2026-12-24', 1);"
           "COMMIT;";
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
    // The first file made stays: another process may have attached it already.
    ::link(made.c_str(), file.c_str());
    std::filesystem::remove(made);
    return file;
}

class FindPaneTest : public StudioOnAFile {
protected:
    QString file() override { return QString::fromStdString(many_tables_file().string()); }

    void SetUp() override
    {
        StudioOnAFile::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The tree keeps its limit and says so once.
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].contains(QStringLiteral("of the %1 tables of FILE are shown").arg(kTables + 1)))
            << messages[0].toStdString();
        messages.clear();
    }

    FindPane& pane() const { return window->find_pane(); }
    void wait(const std::function<bool()>& done) const { ASSERT_TRUE(QTest::qWaitFor(done, kPatience)); }
    QStringList found(const QString& text) const
    {
        pane().name_field().setText(text);
        QTest::keyClick(&pane().name_field(), Qt::Key_Return);
        wait([this] { return !pane().busy(); });
        QStringList matches;
        for (int row = 0; row < pane().matches().count(); ++row)
            matches << pane().matches().item(row)->text();
        return matches;
    }
};

// The dictionary answers, not the tree: a table past the tree's node limit is found by part of
// its name or of a column's, in any case, and opening it shows its columns, its statement and its
// rows.
TEST_F(FindPaneTest, FindsATablePastTheNodeLimitAndOpensIt)
{
    EXPECT_EQ(found("Far_Away"), QStringList { "FILE.far_away_orders" });
    EXPECT_EQ(pane().note(), "1 match: Enter opens it");
    EXPECT_EQ(found("shipped"), QStringList { "FILE.far_away_orders.shipped_on" });

    pane().matches().setCurrentRow(0);
    QTest::keyClick(&pane().matches(), Qt::Key_Return);
    wait([this] { return pane().columns().count() > 0 && !window->query_runner().running(); });
    QStringList columns;
    for (int row = 0; row < pane().columns().count(); ++row)
        columns << pane().columns().item(row)->text();
    EXPECT_EQ(columns, (QStringList { "order_id", "shipped_on", "50%_off" }));
    EXPECT_EQ(window->query_pane().toPlainText(),
        "SELECT \"order_id\", \"shipped_on\", \"50%_off\"\nFROM FILE.\"far_away_orders\"");
    EXPECT_EQ(window->query_error(), "");
    ASSERT_EQ(window->rows().rowCount(), 1);
    EXPECT_EQ(window->rows().index(0, 1).data().toString(), "2026-12-24");
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

// What is typed is a piece of a name, never SQL or a pattern: quotes and LIKE's wildcards match
// only themselves.
TEST_F(FindPaneTest, TheTextTypedIsTakenLiterally)
{
    struct Case {
        const char* typed;
        QStringList matches;
    };
    const Case cases[] = {
        { "50%", { "FILE.far_away_orders.50%_off" } },
        { "%_o", { "FILE.far_away_orders.50%_off" } },
        { "' or '1'='1", {} },
        { "t1_", {} },
        { "\\", {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ(found(QString::fromUtf8(c.typed)), c.matches) << c.typed << ": " << pane().note().toStdString();
    EXPECT_EQ(pane().note(), "No table or column holds that name");
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

// A name that many tables hold shows the first batch of them and says how to see the rest.
TEST_F(FindPaneTest, ManyMatchesShowTheFirstBatch)
{
    auto matches = found("t");
    EXPECT_EQ(matches.size(), QueryRunner::kBatch);
    EXPECT_TRUE(pane().note().startsWith("The first 10000 matches")) << pane().note().toStdString();
}

}
}
