#include "StudioFixture.h"

#include "vyn/studio/DetailsPane.h"
#include "vyn/studio/ResultModel.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>

#include <tuple>

namespace vyn::studio::test {
namespace {

class DetailsTest : public StudioFileTest {
protected:
    // Makes the node named `text` under `parent` the tree's current one, as a click or the keyboard does.
    void select(std::u16string_view parent, std::u16string_view text) const
    {
        auto& nodes = view().tree().nodes();
        for (std::int16_t i = 1; i <= nodes.count(); ++i) {
            auto found = nodes.item(i);
            if (found->text() == text && found->parent() && found->parent()->text() == parent) {
                view().setCurrentIndex(view().tree_model().index_of(*found));
                return;
            }
        }
        FAIL() << to_utf8(parent) << "/" << to_utf8(text) << " is not in the tree";
    }
    // The details pane's columns table, a row a column: name, type, null, default, keys.
    QStringList column_row(int row) const
    {
        QStringList cells;
        const auto& table = window->details().columns();
        for (int cell = 0; cell < table.columnCount(); ++cell)
            cells << (table.item(row, cell) ? table.item(row, cell)->text() : QString());
        return cells;
    }
};

constexpr const char* kShop = "CREATE TABLE customers(id INTEGER PRIMARY KEY, email TEXT NOT NULL UNIQUE);"
                              "CREATE TABLE orders(id INTEGER PRIMARY KEY, customer INTEGER NOT NULL REFERENCES "
                              "customers(id), qty INTEGER DEFAULT 1 CHECK (qty > 0), note TEXT);"
                              "CREATE INDEX orders_by_customer ON orders(customer, qty);"
                              "CREATE VIEW big_orders AS SELECT id, qty FROM orders WHERE qty > 10;"
                              "INSERT INTO customers VALUES (1, 'a@example.org');"
                              "INSERT INTO orders VALUES (1, 1, 5, NULL), (2, 1, 20, 'big');";

TEST_F(DetailsTest, ATableShowsItsColumnsKeysIndexesRowsAndDdl)
{
    open_file(kShop);
    select(u"FILE", u"orders");
    EXPECT_EQ(window->details().heading(), "FILE.orders: table, 2 rows");
    struct Expected {
        const char* name;
        const char* type;
        const char* null;
        const char* default_value;
        const char* keys;
    };
    const Expected columns[] = {
        { "id", "INTEGER", "", "", "primary key" },
        { "customer", "INTEGER", "NOT NULL", "", "foreign key to FILE.customers.id" },
        { "qty", "INTEGER", "", "1", "check" },
        { "note", "TEXT", "", "", "" },
    };
    ASSERT_EQ(window->details().columns().rowCount(), 4);
    for (int row = 0; row < 4; ++row) {
        const auto& expected = columns[row];
        EXPECT_EQ(column_row(row),
            (QStringList { expected.name, expected.type, expected.null, expected.default_value, expected.keys }))
            << expected.name;
    }
    auto text = window->details().text();
    for (const char* part : { "foreign key (customer) references FILE.customers (id)", "check (qty > 0)",
             "orders_by_customer (customer, qty)", "CREATE TABLE orders(", "CREATE INDEX orders_by_customer" })
        EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << part << "\n" << text.toStdString();
}

TEST_F(DetailsTest, AColumnShowsItsTableAndAUniqueKeyItsIndex)
{
    open_file(kShop);
    open(u"customers");
    select(u"customers", u"email");
    EXPECT_EQ(window->details().heading(), "FILE.customers: table, 1 row");
    EXPECT_EQ(column_row(1), (QStringList { "email", "TEXT", "NOT NULL", "", "unique" }));
    EXPECT_TRUE(window->details().text().contains(" unique")) << window->details().text().toStdString();
}

TEST_F(DetailsTest, FirstRowsRunInOneClick)
{
    open_file(kShop);
    select(u"FILE", u"orders");
    ASSERT_TRUE(window->details().first_rows_button().isEnabled());
    QTest::mouseClick(&window->details().first_rows_button(), Qt::LeftButton);
    EXPECT_EQ(window->query_pane().toPlainText(), "select * from FILE.orders limit 100");
    wait_for_query();
    EXPECT_EQ(window->rows().rowCount(), 2) << window->query_error().toStdString();
    EXPECT_EQ(window->rows().columnCount(), 4);
}

TEST_F(DetailsTest, AUserShowsItsViewsAndAViewItsDetails)
{
    open_file(kShop);
    select(u"Tarvex DB", u"FILE");
    EXPECT_EQ(window->details().views(), QStringList { "big_orders" });
    window->details().show_table("FILE", "big_orders");
    EXPECT_EQ(window->details().heading(), "FILE.big_orders: view, 1 row");
    EXPECT_EQ(column_row(0).mid(0, 2), (QStringList { "id", "INTEGER" }));
    EXPECT_TRUE(window->details().text().contains("CREATE VIEW big_orders")) << window->details().text().toStdString();
}

// The private database's own first user is no part of the file: the file's user is the only one.
TEST_F(DetailsTest, TheFilesUserIsTheOnlyOne)
{
    open_file(kShop);
    auto root = view().tree().nodes().top_level(0);
    ASSERT_EQ(root->children(), 1);
    EXPECT_EQ(root->child_at(0)->text(), u"FILE");
}

// A count that would never end stops at its time limit: the rest of the details show.
TEST_F(DetailsTest, ACountPastItsTimeStopsAndSaysSo)
{
    open_file(
        "CREATE VIEW endless AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT i FROM n;");
    window->details().show_table("FILE", "endless");
    EXPECT_EQ(window->details().heading(), "FILE.endless: view");
    EXPECT_TRUE(window->details().text().contains("The row count could not be read: Error 3033"))
        << window->details().text().toStdString();
}

// Names a user gives are values or quoted identifiers, never SQL.
TEST_F(DetailsTest, ANameThatLooksLikeSqlIsOnlyAName)
{
    open_file("CREATE TABLE \"it's; drop table x\"(\"a\"\"b\" TEXT NOT NULL DEFAULT 'x');"
              "CREATE TABLE x(id INTEGER);");
    select(u"FILE", u"it's; drop table x");
    EXPECT_EQ(window->details().heading(), "FILE.it's; drop table x: table, 0 rows");
    EXPECT_EQ(column_row(0), (QStringList { "a\"b", "TEXT", "NOT NULL", "'x'", "" }));
    select(u"FILE", u"x");
    EXPECT_EQ(window->details().heading(), "FILE.x: table, 0 rows");
}

class DetailsDatabaseTest : public StudioDatabaseTest { };

// HALVO and SCOTT each have an ORDERS: each shows its own.
TEST_F(DetailsDatabaseTest, TwoOwnersOfOneNameShowTheirOwnTable)
{
    window->set_connection("tvxd", "SCOTT", "tiger");
    window->connect_control();
    ASSERT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    open(u"Tarvex DB");
    for (auto owner : { u"HALVO", u"SCOTT" })
        open(owner);
    auto& details = window->details();
    auto show = [&](std::u16string_view owner) {
        auto& nodes = view().tree().nodes();
        for (std::int16_t i = 1; i <= nodes.count(); ++i)
            if (auto found = nodes.item(i); found->text() == u"ORDERS" && found->parent()->text() == owner)
                view().setCurrentIndex(view().tree_model().index_of(*found));
    };
    show(u"SCOTT");
    EXPECT_TRUE(details.heading().startsWith("SCOTT.ORDERS: table")) << details.heading().toStdString();
    EXPECT_TRUE(details.text().contains("references SCOTT.DEPT (DEPTNO)")) << details.text().toStdString();
    EXPECT_TRUE(details.text().contains("check (QTY > 0)")) << details.text().toStdString();
    show(u"HALVO");
    EXPECT_TRUE(details.heading().startsWith("HALVO.ORDERS: table")) << details.heading().toStdString();
    EXPECT_FALSE(details.text().contains("SCOTT.DEPT")) << details.text().toStdString();
}

class DetailsPostgresTest : public StudioPostgresTest { };

TEST_F(DetailsPostgresTest, ATableShowsWhatTheServersCatalogTells)
{
    window->set_connection("pg", "SCOTT", "tiger");
    window->pass_connection();
    ASSERT_TRUE(window->connected()) << messages.join('\n').toStdString();
    window->details().show_table("SCOTT", "ORDERS");
    const auto& details = window->details();
    EXPECT_TRUE(details.heading().startsWith("SCOTT.ORDERS: table, ")) << details.heading().toStdString();
    ASSERT_GT(details.columns().rowCount(), 1);
    EXPECT_EQ(details.columns().item(0, 0)->text(), "ORDER_ID");
    EXPECT_EQ(details.columns().item(0, 2)->text(), "NOT NULL") << "a primary key's column";
    EXPECT_EQ(details.columns().item(0, 4)->text(), "primary key");
    auto text = details.text();
    for (const char* part : { "references SCOTT.DEPT (DEPTNO)", "CREATE TABLE SCOTT.ORDERS (", "PRIMARY KEY (order_id)",
             "CREATE UNIQUE INDEX" })
        EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << part << "\n" << text.toStdString();
}

// pgTAP's schema, which HALVO owns, holds views of its own: the user lists them, and a view shows
// its columns with their types, its definition as the server gives it, and no keys.
TEST_F(DetailsPostgresTest, AViewShowsItsColumnsAndItsDefinition)
{
    window->set_connection("routines", "HALVO", "halvo");
    window->pass_connection();
    ASSERT_TRUE(window->connected()) << messages.join('\n').toStdString();
    auto& details = window->details();
    details.show_user("TAP");
    EXPECT_EQ(details.views(), (QStringList { "PG_ALL_FOREIGN_KEYS", "TAP_FUNKY" }));
    details.show_table("TAP", "TAP_FUNKY");
    EXPECT_TRUE(details.heading().startsWith("TAP.TAP_FUNKY: view, ")) << details.heading().toStdString();
    const auto& columns = details.columns();
    ASSERT_EQ(columns.rowCount(), 13);
    const std::tuple<int, const char*, const char*> typed[] = {
        { 0, "OID", "oid" },
        { 1, "SCHEMA", "name" },
        { 4, "ARGS", "text" },
        { 7, "IS_STRICT", "boolean" },
        { 8, "KIND", "\"char\"" },
        { 11, "VOLATILITY", "character(1)" },
    };
    for (const auto& [row, name, type] : typed) {
        EXPECT_EQ(columns.item(row, 0)->text(), name) << row;
        EXPECT_EQ(columns.item(row, 1)->text(), type) << name;
        EXPECT_EQ(columns.item(row, 4)->text(), "") << name << ": a view's column is under no key";
    }
    auto text = details.text();
    for (const char* part : { "CREATE VIEW TAP.TAP_FUNKY AS\n SELECT p.oid,", "FROM pg_proc p" })
        EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << part << "\n" << text.toStdString();
    EXPECT_FALSE(text.contains("PRIMARY KEY")) << text.toStdString();
}

}
}
