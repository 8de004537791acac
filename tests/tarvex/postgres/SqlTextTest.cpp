#include "SqlText.h"

#include "tarvex/ServerErrors.h"
#include "tarvex/backend/BackendError.h"

#include <gtest/gtest.h>

namespace tarvex::postgres {
namespace {

struct TranslationCase {
    std::string_view name;
    std::string_view sql;
    std::string_view text;
    std::vector<int> placeholders;
    bool several = false;
    bool role_view = false;
    std::vector<std::string> views = {};
    std::size_t views_at = 0;
    bool views_join_with = false;
    bool standard_strings = true;
};

const TranslationCase kTranslations[] = {
    { "placeholders", "select a from t where x = :1 and y = :2", "select a from t where x = $1 and y = $2", { 1, 2 } },
    { "quoted and commented",
        "select ':1', \":1\", $$ :1 $$, $q$ ; :2 $q$, E'\\' :3' -- :4\n /* :5 /* ; */ :6 */ from t where a = :1",
        "select ':1', \":1\", $$ :1 $$, $q$ ; :2 $q$, E'\\' :3' -- :4\n /* :5 /* ; */ :6 */ from t where a = $1",
        { 1 } },
    { "casts and slices", "select a::int, b[1:2], c[x:3] from t", "select a::int, b[1:2], c[x:3] from t", {} },
    { "several", "select 1; select 2", "select 1; select 2", {}, true },
    { "trailing semicolon", "select 1; -- done", "select 1; -- done", {} },
    { "role view", "select granted_role from SYS . Dba_Role_Privs where grantee = :1",
        "select granted_role from dba_role_privs where grantee = $1", { 1 }, false, true, { "dba_role_privs" } },
    { "role view where no WITH can go", "explain select * from sys.dba_role_privs",
        "explain select * from sys.dba_role_privs", {}, false, true },
    { "dictionary views, each once", "  SELECT * FROM All_Tables t, all_users u, all_tables where t.owner = :1",
        "  SELECT * FROM All_Tables t, all_users u, all_tables where t.owner = $1", { 1 }, false, false,
        { "all_tables", "all_users" }, 2 },
    { "after the statement's own WITH RECURSIVE", "with recursive r(n) as (select 1) select * from r, all_source",
        "with recursive r(n) as (select 1) select * from r, all_source", {}, false, false, { "all_source" }, 14, true },
    { "in parentheses", "(select owner from all_constraints)", "(select owner from all_constraints)", {}, false, false,
        { "all_constraints" } },
    { "a user's own view of that name", "select * from halvo.all_tables", "select * from halvo.all_tables", {} },
    { "the statement's own common table expression",
        "with all_tables as (select 1) select * from all_tables, all_tab_columns",
        "with all_tables as (select 1) select * from all_tables, all_tab_columns", {}, false, false,
        { "all_tab_columns" }, 4, true },
    { "named in a string or a quoted name", "select 'all_tables', \"all_users\"", "select 'all_tables', \"all_users\"",
        {} },
    { "a statement that cannot start with WITH", "create view v as select * from all_tables",
        "create view v as select * from all_tables", {} },
    { "role view named in a string", "select 'sys.dba_role_privs'", "select 'sys.dba_role_privs'", {} },
    { "reused placeholder", "select :1, :1", "select $1, $1", { 1, 1 } },
    { "unterminated string", "select ':1", "select ':1", {} },
    { "E string continued on the next line", "select E'a'\n  '\\' :1', :1", "select E'a'\n  '\\' :1', $1", { 1 } },
    { "string continued after a comment line", "select 'a' \n -- c\n ' :1'", "select 'a' \n -- c\n ' :1'", {} },
    { "strings on one line are two", "select 'a' ' :1', :1", "select 'a' ' :1', $1", { 1 } },
    { "comment ended by a lone carriage return", "select 1 -- c\r, 'x\n :1 '", "select 1 -- c\r, 'x\n :1 '", {} },
    { "backslashes escape where standard strings are off", "select '\\' :1', :2", "select '\\' :1', $2", { 2 }, false,
        false, {}, 0, false, false },
    { "backslashes are text where standard strings are on", "select '\\', :1", "select '\\', $1", { 1 } },
};

TEST(SqlText, PlaceholdersBecomeNumberedParametersOutsideQuotesAndComments)
{
    for (const auto& c : kTranslations) {
        SCOPED_TRACE(c.name);
        auto translation = translate(c.sql, c.standard_strings);
        EXPECT_EQ(translation.text, c.text);
        EXPECT_EQ(translation.placeholders, c.placeholders);
        EXPECT_EQ(translation.several_statements, c.several);
        EXPECT_EQ(translation.reads_role_view, c.role_view);
        EXPECT_EQ(translation.views, c.views);
        if (!c.views.empty()) {
            EXPECT_EQ(translation.views_at, c.views_at);
            EXPECT_EQ(translation.views_join_with, c.views_join_with);
        }
    }
}

using Types = std::vector<std::optional<std::string>>;

struct CallCase {
    std::string_view sql;
    std::optional<std::string> owner;
    std::string package;
    std::string routine;
    Types types;
};

TEST(SqlText, CallsNameTheirPackageAndRoutineWithOnePlaceholderAnArgument)
{
    const CallCase cases[] = {
        { "CALL HALVO.PAYROLL.ADJUST_BONUS(:1, :2, :3)", "HALVO", "PAYROLL", "ADJUST_BONUS", Types(3) },
        { "call payroll.staff_count();", std::nullopt, "payroll", "staff_count", {} },
        { "CALL \"a\"\"b\".\"x');DROP TABLE t;--\"(:1)", std::nullopt, "a\"b", "x');DROP TABLE t;--", Types(1) },
        { "CALL P.F(:1::integer, :2, :3::Character  Varying)", std::nullopt, "P", "F",
            { "integer", std::nullopt, "Character Varying" } },
        { "CALL P.F(:1::\"any\", :2::integer[], :3::timestamp /* zone */ with\ttime zone)", std::nullopt, "P", "F",
            { "\"any\"", "integer[]", "timestamp with time zone" } },
        { "CALL P.F(:1 :: public.geometry, :2::numeric(10, 2), :3::int[3][ 4 ])", std::nullopt, "P", "F",
            { "public.geometry", "numeric(10, 2)", "int[3][ 4 ]" } },
        { "CALL P.F(:1::\"x'); DROP TABLE t; --\", :2::f((a)))", std::nullopt, "P", "F",
            { "\"x'); DROP TABLE t; --\"", "f((a))" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        auto call = parse_call(c.sql);
        ASSERT_TRUE(call);
        EXPECT_EQ(call->owner, c.owner);
        EXPECT_EQ(call->package, c.package);
        EXPECT_EQ(call->routine, c.routine);
        EXPECT_EQ(call->types, c.types);
    }
    EXPECT_FALSE(parse_call("SELECT 1"));
    EXPECT_FALSE(parse_call("-- CALL A.B()\nSELECT 1"));
}

TEST(SqlText, RefusesCallsOfAnyOtherForm)
{
    for (std::string_view sql :
        { "CALL X(:1)", "CALL A.B.C.D()", "CALL A.B.C(:2)", "CALL A.B.C(1)", "CALL A.B.C(:1 + 1)",
            "CALL A.B.C(:1); DROP TABLE t", "CALL A.B.C(:1", "CALL A.B.C", "CALL A.B.C(:1::)", "CALL A.B.C(:1::, :2)",
            "CALL A.B.C(:1: :int)", "CALL A.B.C(:1::int'x')", "CALL A.B.C(:1::text'); DROP TABLE t; --')",
            "CALL A.B.C(:1::int; DROP TABLE t)", "CALL A.B.C(:1::numeric(10, 2)", "CALL A.B.C(:1::f((a)), :2",
            "CALL A.B.C(:1::int))", "CALL A.B.C(:1::int = 1)", "CALL A.B.C(:1::$$x$$)", "CALL A.B.C(:1:::2)" }) {
        SCOPED_TRACE(sql);
        try {
            parse_call(sql);
            ADD_FAILURE() << "accepted";
        } catch (const backend::BackendError& error) {
            EXPECT_EQ(error.number(), server_error::wrong_statement_kind);
        }
    }
}

TEST(SqlText, WrittenTypesMatchTheCatalogsNamesWithoutRegardToCase)
{
    const std::tuple<std::string_view, std::string_view, bool> cases[] = {
        { "INTEGER", "integer", true },
        { "Character Varying", "character varying", true },
        { "\"ANY\"", "\"any\"", true },
        { "int", "integer", false },
        { "integer[]", "integer", false },
        { "", "integer", false },
        { "integ\xc3\x89r", "integ\xc3\xa9r", false },
    };
    for (auto [written, catalog, same] : cases)
        EXPECT_EQ(same_type_name(written, catalog), same) << written;
}

// A plain query may be read again by running it again; anything that may write by its own words
// may not, nor a statement of another kind.
TEST(SqlText, APlainQueryIsOneThatChangesNothingByItsOwnWords)
{
    const std::pair<std::string_view, bool> cases[] = {
        { "select * from orders", true },
        { "  (SELECT 1) UNION (SELECT 2)", true },
        { "values (1), (2)", true },
        { "table orders", true },
        { "with x as (select 1) select * from x", true },
        { "select 'insert into t' as note, \"update\" from t -- delete", true },
        { "select * into copy_of_orders from orders", false },
        { "select * from orders for update", false },
        { "with gone as (delete from orders returning *) select * from gone", false },
        { "insert into orders values (1) returning *", false },
        { "explain select 1", false },
        { "show search_path", false },
        { "", false },
    };
    for (auto [sql, plain] : cases)
        EXPECT_EQ(translate(sql).plain_query, plain) << sql;
}

// A change runs without being described first only where its own words say it returns no rows.
TEST(SqlText, AChangeWithoutReturningIsOneThatReturnsNoRows)
{
    const std::pair<std::string_view, bool> cases[] = {
        { "update orders set amount = 0 where order_id < 0", true },
        { "  INSERT INTO orders SELECT * FROM old_orders", true },
        { "delete from orders where note = 'returning'", true },
        { "delete from orders where \"returning\" = 1 -- returning", true },
        { "merge into orders using staged on true when matched then delete", true },
        { "insert into orders values (1) returning *", false },
        { "UPDATE orders SET amount = 0 RETURNING order_id", false },
        { "delete from orders where order_id in (select order_id from gone returning)", false },
        { "with x as (select 1) insert into orders select * from x", false },
        { "select * from orders", false },
        { "explain delete from orders", false },
        { "create table copy as select 1", false },
        { "", false },
    };
    for (auto [sql, without_rows] : cases)
        EXPECT_EQ(translate(sql).change_without_rows, without_rows) << sql;
}

TEST(SqlText, FoldedNamesShowInUpperCaseAndLoginNamesFoldBack)
{
    // Only plain lower-case ASCII identifiers, which need no quotes in PostgreSQL, are shown in
    // upper case. Mixed case, a leading digit, a space or a letter such as ü leaves the name as it
    // is.
    const std::pair<std::string_view, std::string_view> shown[] = { { "orders", "ORDERS" },
        { "order_lines2$", "ORDER_LINES2$" }, { "Orders", "Orders" }, { "ORDERS", "ORDERS" }, { "a\"b", "a\"b" },
        { "müller", "müller" }, { "1abc", "1abc" }, { "two words", "two words" }, { "", "" } };
    for (auto [name, expected] : shown)
        EXPECT_EQ(shown_name(name), expected) << name;
    // The way back folds a login that is wholly a plain upper-case identifier, so HALVO becomes
    // halvo, while Halvo and O'HARA stay as typed.
    const std::pair<std::string_view, std::string_view> roles[] = { { "HALVO", "halvo" }, { "halvo", "halvo" },
        { "O'HARA", "O'HARA" }, { "Halvo", "Halvo" }, { "TVX_BENCH", "tvx_bench" }, { "MÜLLER", "MÜLLER" } };
    for (auto [login, expected] : roles)
        EXPECT_EQ(role_name(login), expected) << login;
}

}
}
