#include "Session.h"
#include "StopCases.h"
#include "TestDatabase.h"
#include "tarvex/ServerErrors.h"

#include <fmt/format.h>

#include <chrono>
#include <fstream>

namespace tarvex::server {
namespace {

using vyn::Dispatch;
using vyn::Ref;
using vyn::Variant;
using vyn::test::error_of;
using namespace std::chrono_literals;

// Rows 1, 2, 3, ... without end, and a statement that runs without end before giving any row.
constexpr const char16_t* kEndlessRows
    = u"WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n) SELECT x FROM n";
constexpr const char16_t* kEndlessCount
    = u"WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n) SELECT count(*) FROM n";
constexpr const char16_t* kEndlessDelete = u"DELETE FROM ORDERS WHERE ORDER_ID = "
                                           u"(WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n) "
                                           u"SELECT count(*) FROM n)";

class LongStatementTest : public testing::Test {
protected:
    void SetUp() override
    {
        db.add_user("halvo", "pw");
        db.add_user("scott", "pw");
        db.run("HALVO",
            "CREATE TABLE ORDERS(ORDER_ID INTEGER PRIMARY KEY, NOTE TEXT);"
            "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 5000) "
            "INSERT INTO ORDERS SELECT x, 'note ' || x FROM n;");
        std::ofstream(db.dir() / "aliases") << "tvxd = db\n";
        session = vyn::make<Session>();
    }

    Ref<Dispatch> open(const char16_t* connect = u"halvo/pw")
    {
        return session->call("OpenDatabase", Variant(u"TVXD"), Variant(connect), Variant(0)).to_object();
    }

    static Ref<Dispatch> dynaset(const Ref<Dispatch>& database, const std::u16string& sql)
    {
        return database->call("CreateDynaset", Variant(sql), Variant(0)).to_object();
    }

    static std::int64_t value(const Ref<Dispatch>& rows)
    {
        std::array key { Variant(0) };
        return rows->get("Fields")
            .to_object()
            ->invoke(vyn::kDispIdValue, vyn::InvokeKind::PropertyGet, key)
            .to_object()
            ->get("Value")
            .to_int64();
    }

    // The session still answers after a failure.
    static void expect_usable(const Ref<Dispatch>& database)
    {
        EXPECT_EQ(value(dynaset(database, u"SELECT 41 + 1")), 42);
    }

    test::TestDatabase db;
    test::ScopedEnv aliases { "TVX_ALIASES", (db.dir() / "aliases").c_str() };
    Ref<Dispatch> session;
};

TEST_F(LongStatementTest, AForwardWalkReadsRowsAsItGoesAndGoingBackRunsTheQueryAgain)
{
    auto database = open();
    constexpr std::int64_t kRows = 300000;
    auto rows = dynaset(database,
        vyn::from_utf8(fmt::format(
            "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < {}) SELECT x FROM n", kRows)));
    std::int64_t expected = 1;
    for (; expected <= 1000; ++expected) {
        ASSERT_EQ(value(rows), expected);
        rows->call("MoveNext");
    }
    EXPECT_EQ(rows->get("RecordCount").to_int64(), kRows) << "the count reads to the end";
    EXPECT_EQ(value(rows), 1001) << "the current row stays where it was";
    for (; expected <= kRows; ++expected) {
        ASSERT_EQ(value(rows), expected);
        rows->call("MoveNext");
    }
    EXPECT_TRUE(rows->get("EOF").to_bool());
    EXPECT_EQ(error_of([&] { value(rows); }), server_error::no_current_row);
    rows->call("MoveFirst");
    EXPECT_EQ(value(rows), 1);
    rows->call("MoveNext");
    EXPECT_EQ(value(rows), 2);
    EXPECT_EQ(rows->get("RecordCount").to_int64(), kRows);
}

// The cells of a long walk are written again batch after batch: each value is the row's own,
// whatever the cell held before (a longer or shorter text, a number, NULL).
TEST_F(LongStatementTest, AForwardWalkGivesEachRowsOwnValueOfAnyTypeInAColumn)
{
    auto database = open();
    constexpr std::int64_t kRows = 100000;
    auto rows = dynaset(database,
        vyn::from_utf8(
            fmt::format("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < {}) "
                        "SELECT x, CASE x % 5 WHEN 0 THEN NULL WHEN 1 THEN '\xc3\xa9 ' || x WHEN 2 THEN x * 1000000000 "
                        "WHEN 3 THEN x + 0.5 ELSE substr('{}', 1, x % 50) || x END FROM n",
                kRows, std::string(50, 'z'))));
    auto value = [&](std::int32_t column) {
        std::array key { Variant(column) };
        return rows->get("Fields")
            .to_object()
            ->invoke(vyn::kDispIdValue, vyn::InvokeKind::PropertyGet, key)
            .to_object()
            ->get("Value");
    };
    for (std::int64_t x = 1; x <= kRows; ++x) {
        ASSERT_EQ(value(0).to_int64(), x);
        auto cell = value(1);
        switch (x % 5) {
        case 0:
            ASSERT_TRUE(cell.is_null()) << x;
            break;
        case 1:
            ASSERT_EQ(vyn::to_utf8(cell.string()), fmt::format("\xc3\xa9 {}", x));
            break;
        case 2:
            ASSERT_EQ(cell.type(), x * 1000000000 > INT32_MAX ? vyn::VarType::Int64 : vyn::VarType::Int32) << x;
            ASSERT_EQ(cell.to_int64(), x * 1000000000);
            break;
        case 3:
            ASSERT_EQ(cell, Variant(static_cast<double>(x) + 0.5));
            break;
        default:
            ASSERT_EQ(
                vyn::to_utf8(cell.string()), std::string(static_cast<std::size_t>(x % 50), 'z') + std::to_string(x));
        }
        rows->call("MoveNext");
    }
    EXPECT_TRUE(rows->get("EOF").to_bool());
}

TEST_F(LongStatementTest, ASmallResultIsWalkedAgainAndAgainFromItsFirstRow)
{
    auto database = open();
    auto rows = dynaset(database, u"SELECT ORDER_ID FROM ORDERS WHERE ORDER_ID <= 3 ORDER BY ORDER_ID");
    EXPECT_EQ(rows->get("RecordCount").to_int64(), 3);
    for (int pass = 0; pass < 3; ++pass) {
        rows->call("MoveFirst");
        for (std::int64_t id = 1; id <= 3; ++id) {
            EXPECT_EQ(value(rows), id);
            rows->call("MoveNext");
        }
        EXPECT_TRUE(rows->get("EOF").to_bool());
    }
}

// A statement that writes runs once, however often its rows are read: past what a dynaset keeps
// of a statement it may run again, it keeps every row of this one.
TEST_F(LongStatementTest, AStatementThatWritesRunsOnceWhenItsRowsAreReadAgain)
{
    auto database = open();
    database->call("ExecuteSQL", Variant(u"CREATE TABLE MARKS(N INTEGER)"));
    constexpr std::int64_t kRows = 70000;
    {
        auto rows = dynaset(database,
            vyn::from_utf8(
                fmt::format("INSERT INTO MARKS WITH RECURSIVE n(x) AS "
                            "(SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < {}) SELECT x FROM n RETURNING N",
                    kRows)));
        for (std::int64_t n = 1; n <= kRows; ++n)
            rows->call("MoveNext");
        EXPECT_TRUE(rows->get("EOF").to_bool());
        rows->call("MoveFirst");
        EXPECT_EQ(value(rows), 1);
        EXPECT_EQ(rows->get("RecordCount").to_int64(), kRows);
    }
    EXPECT_EQ(value(dynaset(database, u"SELECT count(*) FROM MARKS")), kRows);
}

using test::StopBy;
using test::StopCase;

const StopCase kStopCases[] = {
    { "TimeLimitWhileExecuting", StopBy::TimeLimit, 'D', kEndlessCount },
    { "TimeLimitWhileFetching", StopBy::TimeLimit, 'C', kEndlessRows },
    { "TimeLimitOfExecuteSQL", StopBy::TimeLimit, 'E', kEndlessDelete },
    { "CancelWhileExecuting", StopBy::Cancel, 'D', kEndlessCount },
    { "CancelWhileFetching", StopBy::Cancel, 'C', kEndlessRows },
    { "CancelOfExecuteSQL", StopBy::Cancel, 'E', kEndlessDelete },
};

class StopStatement : public LongStatementTest, public testing::WithParamInterface<StopCase> { };

TEST_P(StopStatement, RaisesItsOwnNumberAndLeavesTheSessionUsable)
{
    auto database = open();
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(test::stopped_number(database, GetParam()), test::expected_number(GetParam()));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    expect_usable(database);
}

INSTANTIATE_TEST_SUITE_P(
    Embedded, StopStatement, testing::ValuesIn(kStopCases), [](const auto& test) { return test.param.name; });

TEST_F(LongStatementTest, ACancelWhenNothingRunsChangesNothing)
{
    auto database = open();
    auto rows = dynaset(database, u"SELECT ORDER_ID FROM ORDERS ORDER BY ORDER_ID");
    database->call("Cancel");
    EXPECT_EQ(value(rows), 1);
    EXPECT_EQ(rows->get("RecordCount").to_int64(), 5000);
    expect_usable(database);
}

TEST_F(LongStatementTest, TheTimeLimitStartsFromTheSessionsAndRefusesANegativeNumber)
{
    EXPECT_EQ(open()->get("StatementTimeLimit"), Variant(0));
    session->put("StatementTimeLimit", Variant(1500));
    auto database = open();
    EXPECT_EQ(database->get("StatementTimeLimit"), Variant(1500));
    EXPECT_EQ(error_of([&] { database->put("StatementTimeLimit", Variant(-1)); }), vyn::errc::invalid_argument);
    EXPECT_EQ(database->get("StatementTimeLimit"), Variant(1500));
    database->put("StatementTimeLimit", Variant(0));
    EXPECT_EQ(database->get("StatementTimeLimit"), Variant(0));
}

TEST_F(LongStatementTest, AReaderHoldingALongQueryNeverMakesWritersWait)
{
    auto reader = dynaset(open(u"scott/pw"), u"SELECT ORDER_ID FROM HALVO.ORDERS ORDER BY ORDER_ID");
    reader->call("MoveNext");
    ASSERT_EQ(value(reader), 2) << "the reader's statement is still open";
    auto owner = open();
    EXPECT_EQ(error_of([&] { owner->call("ExecuteSQL", Variant(u"UPDATE ORDERS SET NOTE = 'changed'")); }), 0);
    EXPECT_NO_THROW(db.run("HALVO", "DELETE FROM ORDERS WHERE ORDER_ID > 4000"));
    EXPECT_EQ(reader->get("RecordCount").to_int64(), 5000) << "the reader sees the rows as they were when it began";
    expect_usable(owner);
}

}
}
