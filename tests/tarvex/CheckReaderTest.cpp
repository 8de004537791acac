/*
 * Checks that read_checks finds the CHECK clauses in the text of a CREATE TABLE statement and
 * lists the table columns each one names. Every case gives the SQL and the known columns, and the
 * clauses found are flattened to strings so that a mismatch prints readably.
 */
#include "tarvex/engine/CheckReader.h"

#include <gtest/gtest.h>

namespace tarvex::engine {
namespace {

// The columns are passed in separately because the reader matches words in an expression against
// them; expected is in the order the clauses appear in the text.
struct CheckCase {
    const char* label;
    const char* sql;
    std::vector<std::string> columns;
    // Each clause as "name|expression|column,column".
    std::vector<std::string> expected;
};

// An unnamed clause starts with a bare bar, so CHECK (a > 0) on column a becomes "|a > 0|a".
std::string shown(const CheckClause& clause)
{
    std::string columns;
    for (const auto& column : clause.columns)
        columns += (columns.empty() ? "" : ",") + column;
    return clause.name + "|" + clause.expression + "|" + columns;
}

class CheckReaderTest : public testing::TestWithParam<CheckCase> { };

TEST_P(CheckReaderTest, FindsEachCheckWithTheColumnsItNames)
{
    const auto& c = GetParam();
    std::vector<std::string> found;
    for (const auto& clause : read_checks(c.sql, c.columns))
        found.push_back(shown(clause));
    EXPECT_EQ(found, c.expected);
}

// Columns come in order of first use, so "b <> a" gives b,a. They take the table's spelling while
// the expression keeps its own. A word counts neither inside a string nor as a function's name, as
// with length(name). CHECK (1) on a column names nothing and falls back to that column, and text
// that ends inside the parentheses yields what was read so far, trailing space included.
INSTANTIATE_TEST_SUITE_P(Cases, CheckReaderTest,
    testing::Values(
        CheckCase { "column_level", "CREATE TABLE t(a INTEGER CHECK (a > 0), b TEXT)", { "a", "b" }, { "|a > 0|a" } },
        CheckCase { "table_level_in_order", "CREATE TABLE t(a, b, CHECK (b <> a), CONSTRAINT pos CHECK (a >= 0))",
            { "a", "b" }, { "|b <> a|b,a", "pos|a >= 0|a" } },
        CheckCase { "case_and_quotes",
            "create table \"T\"(\"Mixed Case\" int, [x] int, `y` int, "
            "check (\"mixed case\" + X + Y > 1))",
            { "Mixed Case", "x", "y" }, { "|\"mixed case\" + X + Y > 1|Mixed Case,x,y" } },
        CheckCase { "strings_and_functions_are_not_columns",
            "CREATE TABLE t(name TEXT, length INT, CHECK (length(name) < 10 AND name <> 'length'))",
            { "name", "length" }, { "|length(name) < 10 AND name <> 'length'|name" } },
        CheckCase { "column_check_naming_nothing_covers_its_column", "CREATE TABLE t(a INT CHECK (1), b)", { "a", "b" },
            { "|1|a" } },
        CheckCase { "nested_parentheses", "CREATE TABLE t(a, b, CHECK ((a + (b * 2)) IN (1, 2)))", { "a", "b" },
            { "|(a + (b * 2)) IN (1, 2)|a,b" } },
        CheckCase { "comments_hide_checks", "CREATE TABLE t(a -- CHECK (a > 1)\n, b /* CHECK (b) */ CHECK (b < 3))",
            { "a", "b" }, { "|b < 3|b" } },
        CheckCase { "no_checks", "CREATE TABLE t(a PRIMARY KEY, b REFERENCES u(x))", { "a", "b" }, {} },
        CheckCase { "virtual_table", "CREATE VIRTUAL TABLE t USING fts5(check_me)", { "check_me" }, {} },
        CheckCase { "cut_off", "CREATE TABLE t(a CHECK (a > ", { "a" }, { "|a > |a" } },
        CheckCase { "not_a_create", "SELECT CHECK (a)", { "a" }, {} }),
    [](const testing::TestParamInfo<CheckCase>& param) { return param.param.label; });

}
}
