#include "../StopCases.h"
#include "PostgresSupport.h"
#include "Session.h"
#include "tarvex/ServerErrors.h"
#include "vyn/test/Errors.h"

#include <fmt/format.h>

#include <chrono>

namespace tarvex::postgres::test {
namespace {

using vyn::Dispatch;
using vyn::Ref;
using vyn::Variant;
using namespace std::chrono_literals;

class LongStatement : public testing::Test {
protected:
    Ref<Dispatch> open() { return client::Session(session).open_database(u"tvxpg", u"HALVO/halvo"); }

    static Ref<Dispatch> dynaset(const Ref<Dispatch>& database, const char16_t* sql)
    {
        return database->call("CreateDynaset", Variant(sql), Variant(0)).to_object();
    }

    static void expect_usable(const Ref<Dispatch>& database)
    {
        auto rows = client::Dynaset(dynaset(database, u"select 41 + 1"));
        EXPECT_EQ(rows.field_at(0).value().to_int64(), 42);
    }

    Aliases aliases { fmt::format("tvxpg = {}\n", cluster().uri("tvxd")) };
    Ref<Dispatch> session = vyn::make<server::Session>();
};

using tarvex::test::StopBy;
using tarvex::test::StopCase;

// A statement that sleeps before its row, one whose count reads rows for a long time, and a change that
// waits on a long count (the cancel rolls it back).
const StopCase kStopCases[] = {
    { "TimeLimitWhileExecuting", StopBy::TimeLimit, 'D', u"select pg_sleep(60)" },
    { "TimeLimitWhileFetching", StopBy::TimeLimit, 'C', u"select generate_series(1, 100000000)" },
    { "TimeLimitOfExecuteSQL", StopBy::TimeLimit, 'E',
        u"update halvo.orders set order_id = order_id where order_id = "
        u"(select count(*) from generate_series(1, 1000000000))" },
    { "CancelWhileExecuting", StopBy::Cancel, 'D', u"select pg_sleep(60)" },
    { "CancelWhileFetching", StopBy::Cancel, 'C', u"select generate_series(1, 100000000)" },
    { "CancelOfExecuteSQL", StopBy::Cancel, 'E',
        u"update halvo.orders set order_id = order_id where order_id = "
        u"(select count(*) from generate_series(1, 1000000000))" },
};

class StopStatement : public LongStatement, public testing::WithParamInterface<StopCase> { };

TEST_P(StopStatement, RaisesItsOwnNumberAndLeavesTheSessionUsable)
{
    auto database = open();
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(tarvex::test::stopped_number(database, GetParam()), tarvex::test::expected_number(GetParam()));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    expect_usable(database);
}

INSTANTIATE_TEST_SUITE_P(
    Postgres, StopStatement, testing::ValuesIn(kStopCases), [](const auto& test) { return test.param.name; });

TEST_F(LongStatement, ACancelWhenNothingRunsChangesNothing)
{
    auto database = open();
    database->call("Cancel");
    expect_usable(database);
    database->put("StatementTimeLimit", Variant(5000));
    database->call("Cancel");
    expect_usable(database);
    EXPECT_EQ(database->get("StatementTimeLimit"), Variant(5000));
}

}
}
