#include "vyn/studio/Statement.h"

#include <gtest/gtest.h>

namespace vyn::studio::test {
namespace {

struct NameCase {
    const char* name;
    const char* expected;
};

TEST(SqlIdentifier, QuotesWhereSqlNeedsIt)
{
    // Upper-case words with underscores stay bare; lower case, reserved words, a leading digit,
    // spaces and quotes force double quotes. A double quote inside is doubled, so SAY "HI" comes
    // out as "SAY ""HI""". The empty name still gives a pair of quotes.
    const NameCase cases[] = {
        { "ORDERS", "ORDERS" },
        { "ORDER_LINES", "ORDER_LINES" },
        { "IT'S", "\"IT'S\"" },
        { "O'HARA", "\"O'HARA\"" },
        { "two words", "\"two words\"" },
        { "lower", "\"lower\"" },
        { "ORDER", "\"ORDER\"" },
        { "USER", "\"USER\"" },
        { "1ST", "\"1ST\"" },
        { "SAY \"HI\"", "\"SAY \"\"HI\"\"\"" },
        { "", "\"\"" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(sql_identifier(QString::fromUtf8(c.name)), QString::fromUtf8(c.expected)) << c.name;
}

PickedTable table(const char* owner, const char* name, QStringList columns)
{
    return { QString::fromUtf8(owner), QString::fromUtf8(name), std::move(columns) };
}

struct StatementCase {
    const char* what;
    std::vector<PickedTable> pick;
    // The first column list belongs to the table at the first position, the second list to the
    // other, paired by index. With orders at 0 and lines at 2, { 2, 0, ... } links each line to
    // its order.
    std::vector<ForeignKeyLink> links;
    // A fragment to be found anywhere in the statement; empty means that no statement may be built
    // at all.
    const char* text;
    const char* note_starts;
};

TEST(BuildStatement, JoinsOnForeignKeysWhereTheyDecide)
{
    auto orders = table("SCOTT", "ORDERS", { "ORDER_ID", "DEPTNO" });
    auto dept = table("SCOTT", "DEPT", { "DNAME" });
    auto lines = table("SCOTT", "ORDER_LINES", { "ITEM" });
    ForeignKeyLink orders_dept { 0, 1, { "DEPTNO" }, { "DEPTNO" } };
    ForeignKeyLink lines_orders { 2, 0, { "ORDER_ID" }, { "ORDER_ID" } };
    const char* select_two
        = "SELECT SCOTT.ORDERS.ORDER_ID ORDER_ID, SCOTT.ORDERS.DEPTNO DEPTNO, SCOTT.DEPT.DNAME DNAME\n";
    const StatementCase cases[] = {
        { "nothing ticked", {}, {}, "", "" },
        { "a table without ticked columns", { table("SCOTT", "DEPT", {}) }, {}, "", "" },
        { "one table", { table("HALVO", "ORDERS", { "ORDER_ID", "AMOUNT" }) }, {},
            "SELECT ORDER_ID, AMOUNT\nFROM HALVO.ORDERS", "" },
        { "quoted names", { table("O'HARA", "IT'S", { "ID", "WHAT" }) }, {},
            "SELECT ID, WHAT\nFROM \"O'HARA\".\"IT'S\"", "" },
        { "two quoted tables", { table("O'HARA", "IT'S", { "ID" }), table("HALVO", "ORDER", { "KEY" }) }, {},
            "SELECT \"O'HARA\".\"IT'S\".ID ID, HALVO.\"ORDER\".\"KEY\" \"KEY\"\n"
            "FROM \"O'HARA\".\"IT'S\", HALVO.\"ORDER\"",
            "No foreign key links HALVO.ORDER" },
        { "joined on the key", { orders, dept }, { orders_dept },
            "JOIN SCOTT.DEPT ON SCOTT.DEPT.DEPTNO = SCOTT.ORDERS.DEPTNO", "" },
        { "the key read from either side", { dept, orders }, { { 1, 0, { "DEPTNO" }, { "DEPTNO" } } },
            "FROM SCOTT.DEPT\nJOIN SCOTT.ORDERS ON SCOTT.DEPT.DEPTNO = SCOTT.ORDERS.DEPTNO", "" },
        { "a chain of three", { orders, dept, lines }, { orders_dept, lines_orders },
            "FROM SCOTT.ORDERS\nJOIN SCOTT.DEPT ON SCOTT.DEPT.DEPTNO = SCOTT.ORDERS.DEPTNO\n"
            "JOIN SCOTT.ORDER_LINES ON SCOTT.ORDERS.ORDER_ID = SCOTT.ORDER_LINES.ORDER_ID",
            "" },
        { "a column name in two tables, a table name of two owners",
            { table("SCOTT", "ORDERS", { "ID", "DEPTNO" }), table("SCOTT", "DEPT", { "DEPTNO" }),
                table("HALVO", "ORDERS", { "ID" }) },
            {},
            "SELECT SCOTT.ORDERS.ID SCOTT_ORDERS_ID, SCOTT.ORDERS.DEPTNO ORDERS_DEPTNO, SCOTT.DEPT.DEPTNO DEPT_DEPTNO, "
            "HALVO.ORDERS.ID HALVO_ORDERS_ID\n",
            "No foreign key links" },
        { "no key", { orders, dept }, {}, "FROM SCOTT.ORDERS, SCOTT.DEPT", "No foreign key links SCOTT.DEPT" },
        { "two keys between the same tables", { orders, dept }, { orders_dept, { 0, 1, { "ORDER_ID" }, { "DEPTNO" } } },
            "FROM SCOTT.ORDERS, SCOTT.DEPT", "Several foreign-key paths" },
        { "a key of a table to itself", { orders, dept }, { { 0, 0, { "ORDER_ID" }, { "ORDER_ID" } }, orders_dept },
            "JOIN SCOTT.DEPT ON", "" },
        { "links that join only on a second pass", { dept, lines, orders },
            { { 1, 2, { "ORDER_ID" }, { "ORDER_ID" } }, { 2, 0, { "DEPTNO" }, { "DEPTNO" } } },
            "FROM SCOTT.DEPT\nJOIN SCOTT.ORDERS ON SCOTT.DEPT.DEPTNO = SCOTT.ORDERS.DEPTNO\n"
            "JOIN SCOTT.ORDER_LINES ON SCOTT.ORDERS.ORDER_ID = SCOTT.ORDER_LINES.ORDER_ID",
            "" },
        { "a key over two columns", { orders, dept }, { { 0, 1, { "DEPTNO", "ORDER_ID" }, { "DEPTNO", "DNAME" } } },
            "ON SCOTT.DEPT.DEPTNO = SCOTT.ORDERS.DEPTNO AND SCOTT.DEPT.DNAME = SCOTT.ORDERS.ORDER_ID", "" },
    };
    for (const auto& c : cases) {
        auto statement = build_statement(c.pick, c.links);
        auto text = QString::fromUtf8(c.text);
        if (text.isEmpty())
            EXPECT_TRUE(statement.text.isEmpty()) << c.what << ": " << statement.text.toStdString();
        else
            EXPECT_TRUE(statement.text.contains(text)) << c.what << ": " << statement.text.toStdString();
        if (*c.note_starts == '\0')
            EXPECT_TRUE(statement.note.isEmpty()) << c.what << ": " << statement.note.toStdString();
        else
            EXPECT_TRUE(statement.note.startsWith(QString::fromUtf8(c.note_starts)))
                << c.what << ": " << statement.note.toStdString();
    }
    EXPECT_TRUE(build_statement({ orders, dept }, { orders_dept }).text.startsWith(QString::fromUtf8(select_two)));
}

}
}
