#include "StudioFixture.h"

#include "vyn/studio/DictionaryNames.h"
#include "vyn/studio/QueryEditor.h"
#include "vyn/studio/QueryTabs.h"

#include <QAbstractItemView>
#include <QCompleter>

namespace vyn::studio::test {
namespace {

TEST(NamedTables, AreTheTablesAfterFromJoinUpdateAndInto)
{
    const std::pair<const char*, QStringList> cases[] = {
        { "select * from orders", { "ORDERS" } },
        { "select * from halvo.orders o, Lines AS l where", { "ORDERS", "LINES" } },
        { "select * from a join \"Mixed \"\"Case\"\"\" on x inner JOIN scott.b", { "A", "MIXED \"CASE\"", "B" } },
        { "update t set x = 1", { "T" } },
        { "insert into logs values (1)", { "LOGS" } },
        { "select 'from nowhere'", {} },
        { "select a, b from", {} },
    };
    for (const auto& [sql, tables] : cases)
        EXPECT_EQ(named_tables(QString::fromUtf8(sql)), tables) << sql;
}

// Whether the editor has `name` to offer before anything is typed: the names the tree loaded.
bool loaded(QueryEditor& editor, const QString& name)
{
    return editor.completer()
               .model()
               ->match(editor.completer().model()->index(0, 0), Qt::DisplayRole, name, 1,
                   Qt::MatchFixedString | Qt::MatchCaseSensitive)
               .size()
        > 0;
}

// The editor of the window's first tab, typed into as a user does.
class CompletionTest : public StudioFileTest {
protected:
    QueryEditor& editor() const { return window->query_tabs().current(); }

    // Types `text` at the end of the query and waits until the completion offers `name`.
    QStringList offered_after(const char* text, const QString& name) const
    {
        editor().setFocus();
        QTest::keyClicks(&editor(), text);
        auto& completer = editor().completer();
        auto offers = [&] {
            QStringList names;
            for (int row = 0; completer.setCurrentRow(row); ++row)
                names << completer.currentCompletion();
            return names;
        };
        EXPECT_TRUE(QTest::qWaitFor([&] { return completer.popup()->isVisible() && offers().contains(name); }, 10000))
            << text << ": " << offers().join(' ').toStdString();
        return offers();
    }
};

// The tree has loaded no table of the file's: the dictionary gives them as they are typed, and
// then the columns of the table the statement names.
TEST_F(CompletionTest, TablesAndColumnsComeFromTheDictionaryAsTheyAreTyped)
{
    auto file = std::filesystem::path(files.filePath("shop.db").toStdString());
    make_sqlite_file(file,
        "CREATE TABLE orders(id INTEGER, customer INTEGER, qty INTEGER);"
        "CREATE TABLE order_lines(order_id INTEGER, item TEXT);"
        "CREATE TABLE customers(id INTEGER, name TEXT);");
    ASSERT_TRUE(window->open_database_file(QString::fromStdString(file.string()))) << window->status().toStdString();
    ASSERT_FALSE(loaded(editor(), "customer")) << "no column is loaded";
    editor().clear();
    EXPECT_EQ(offered_after("select * from ord", "orders"), (QStringList { "order_lines", "orders" }));
    editor().clear();
    EXPECT_EQ(offered_after("select qty from orders where cu", "customer"), (QStringList { "customer", "customers" }))
        << "the column of ORDERS, and a table";
}

// A dictionary of many tables gives at most its limit of names for a word; a longer word asks
// again when the first answer was cut.
TEST(DictionaryNames, AnAnswerIsBounded)
{
    if (!registered(StudioWindow::kServerProgId))
        GTEST_SKIP() << "the Tarvex server is not registered";
    QTemporaryDir folder;
    std::string sql;
    for (int i = 0; i < DictionaryNames::kMost + 50; ++i)
        sql += "CREATE TABLE t_" + std::to_string(1000 + i) + "(x INTEGER);";
    auto file = std::filesystem::path(folder.filePath("many.db").toStdString());
    make_sqlite_file(file, sql.c_str());
    PrivateDatabase database(Registry::standard(), folder.filePath("data").toStdString(), file);
    DictionaryNames names;
    names.set_connection(database.opener());
    std::optional<QStringList> found;
    QObject::connect(&names, &DictionaryNames::found, [&](const QString&, const QStringList& given) { found = given; });
    // A whole answer covers the longer words: the editor picks among the names it has.
    struct Case {
        const char* prefix;
        std::optional<int> count;
    };
    const Case cases[] = { { "t_", DictionaryNames::kMost }, { "T_12", 50 }, { "t_124", std::nullopt }, { "t_9", 0 } };
    for (const auto& [prefix, count] : cases) {
        found.reset();
        names.ask(QString::fromUtf8(prefix), {});
        if (!count) {
            QTest::qWait(50);
            EXPECT_FALSE(found) << prefix << " asks nothing";
            continue;
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return found.has_value(); }, 10000)) << prefix;
        EXPECT_EQ(found->size(), *count) << prefix;
        EXPECT_TRUE(found->isEmpty() || found->front().startsWith(prefix, Qt::CaseInsensitive)) << prefix;
    }
}

class DictionaryCompletionTest : public StudioDatabaseTest {
protected:
    QueryEditor& editor() const { return window->query_tabs().current(); }
};

// HALVO's tree has opened nobody: SCOTT's tables come from the dictionary, as the owner spells them.
TEST_F(DictionaryCompletionTest, AnotherOwnersTablesAreOffered)
{
    window->connect_control();
    ASSERT_TRUE(window->connected()) << messages.join('\n').toStdString();
    ASSERT_FALSE(loaded(editor(), "ORDER_LINES"));
    editor().clear();
    editor().setFocus();
    QTest::keyClicks(&editor(), "select * from scott.order_");
    auto& completer = editor().completer();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return completer.popup()->isVisible() && completer.currentCompletion() == "ORDER_LINES"; }, 10000))
        << completer.currentCompletion().toStdString();
    QTest::keyClick(completer.popup(), Qt::Key_Return);
    EXPECT_EQ(editor().toPlainText(), "select * from scott.ORDER_LINES");
}

}
}
