#include "OdbcText.h"

#include "tarvex/ServerErrors.h"
#include "tarvex/backend/BackendError.h"

#include <gtest/gtest.h>

namespace tarvex::odbc {
namespace {

struct TranslationCase {
    const char* sql;
    bool backslash_escapes;
    const char* text;
    std::vector<int> placeholders;
    bool several = false;
};

TEST(OdbcText, PlaceholdersBecomeMarkersOnlyOutsideStringsNamesAndComments)
{
    const TranslationCase cases[] = {
        { "select * from t where a = :1 and b = :2", false, "select * from t where a = ? and b = ?", { 1, 2 } },
        { "select :2, :1, :2", false, "select ?, ?, ?", { 2, 1, 2 } },
        { "select ':1', \":1\", `:1` from t", false, "select ':1', \":1\", `:1` from t", {} },
        { "select 'it''s :1' from t where a = :1", false, "select 'it''s :1' from t where a = ?", { 1 } },
        // MySQL's backslash escapes a quote inside a string; elsewhere the string ends at the quote.
        { "select 'a\\' :1' where b = :2", true, "select 'a\\' :1' where b = ?", { 2 } },
        { "select 'a\\' where b = :2", false, "select 'a\\' where b = ?", { 2 } },
        { "select 1 -- :1\n, :2", false, "select 1 -- :1\n, ?", { 2 } },
        { "select 1 # :1\n, :2", false, "select 1 # :1\n, ?", { 2 } },
        { "select /* :1 */ :2", false, "select /* :1 */ ?", { 2 } },
        { "select a::text, :1", false, "select a::text, ?", { 1 } },
        { "select :name", false, "select :name", {} },
        { "select 1;", false, "select 1;", {} },
        { "select 1; -- done", false, "select 1; -- done", {} },
        { "select 1; drop table t", false, "select 1; drop table t", {}, true },
        { "select ';' from t", false, "select ';' from t", {} },
        { "select 'open :1", false, "select 'open :1", {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        auto translation = translate(c.sql, c.backslash_escapes);
        EXPECT_EQ(translation.text, c.text);
        EXPECT_EQ(translation.placeholders, c.placeholders);
        EXPECT_EQ(translation.several_statements, c.several);
    }
}

TEST(OdbcText, ALoginValueStaysInsideItsBraces)
{
    EXPECT_EQ(connection_attribute("PWD", "plain"), "PWD=plain");
    EXPECT_EQ(connection_attribute("PWD", " spaced"), "PWD={ spaced}");
    EXPECT_EQ(connection_attribute("PWD", ""), "PWD={}");
    EXPECT_EQ(connection_attribute("PWD", "a};DSN=evil;X={"), "PWD={a}};DSN=evil;X={}");
    // The attribute, read back as a connection string, has one key however the value is made.
    for (const char* value : { "plain", "a}b", "}", "}}", ";DSN=x", "{", "a=b;c=d", "x}};UID={y", "a;b" }) {
        SCOPED_TRACE(value);
        auto keys = connection_keys(connection_attribute("PWD", value));
        ASSERT_TRUE(keys);
        EXPECT_EQ(*keys, std::vector<std::string> { "PWD" });
    }
}

TEST(OdbcText, TheKeysOfAConnectionString)
{
    EXPECT_EQ(connection_keys("DSN=shop"), (std::vector<std::string> { "DSN" }));
    EXPECT_EQ(connection_keys("Driver={My;Driver};uid = x;;Pwd={a}}b};"),
        (std::vector<std::string> { "DRIVER", "UID", "PWD" }));
    EXPECT_EQ(connection_keys("Driver={open"), std::nullopt);
    EXPECT_EQ(connection_keys(""), std::vector<std::string> {});
}

TEST(OdbcText, CallsNameTheirPackageAndRoutineAndCountTheirPlaceholders)
{
    auto call = parse_call("CALL HALVO.PAYROLL.ADJUST_BONUS(:1, :2, :3)");
    ASSERT_TRUE(call);
    EXPECT_EQ(call->owner, "HALVO");
    EXPECT_EQ(call->package, "PAYROLL");
    EXPECT_EQ(call->routine, "ADJUST_BONUS");
    EXPECT_EQ(call->arguments, 3u);
    call = parse_call("  call `odd``db`.\"a \"\"b\"()");
    ASSERT_TRUE(call);
    EXPECT_EQ(call->owner, std::nullopt);
    EXPECT_EQ(call->package, "odd`db");
    EXPECT_EQ(call->routine, "a \"b");
    EXPECT_EQ(call->arguments, 0u);
    EXPECT_FALSE(parse_call("select 1"));
    EXPECT_FALSE(parse_call("CALLX.Y()"));
}

TEST(OdbcText, ACallOfAnotherFormIsRefused)
{
    for (const char* sql : { "CALL P()", "CALL A.B(:2)", "CALL A.B(:1, 5)", "CALL A.B(:1); DROP TABLE T",
             "CALL A.B.C.D(:1)", "CALL A.B(:1", "CALL A.(:1)", "CALL A.B(:1, :2::int)" }) {
        SCOPED_TRACE(sql);
        try {
            parse_call(sql);
            ADD_FAILURE() << "accepted";
        } catch (const backend::BackendError& error) {
            EXPECT_EQ(error.number(), server_error::wrong_statement_kind);
        }
    }
}

}
}
