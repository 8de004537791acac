#include "tarvex/engine/FaultInjection.h"
#include "TestDatabase.h"
#include "tarvex/ServerErrors.h"

namespace tarvex::engine {
namespace {

using test::error_number;
using test::Rows;
using test::rows_of;

struct FaultCase {
    const char* label;
    Fault fault;
    std::int32_t number;
};

class FaultTest : public testing::TestWithParam<FaultCase> {
protected:
    void SetUp() override
    {
        db.add_user("halvo", "halvo");
        db.run("HALVO", "CREATE TABLE ORDERS(ORDER_ID INTEGER PRIMARY KEY, AMOUNT REAL CHECK (AMOUNT > 0));");
    }

    // Runs `operation` once with each of its fallible SQLite calls failing in turn. Each run either
    // fails with the fault's error number or succeeds (a failure the operation does not depend on);
    // afterwards `check` sees the database intact and working.
    template<class Operation, class Check>
    void fail_each_call(Operation operation, Check check)
    {
        // Once before counting, so that every run finds the same state (a dictionary built).
        operation(0);
        std::uint64_t calls = 0;
        {
            FaultInjection counter;
            operation(0);
            calls = counter.calls();
        }
        ASSERT_GT(calls, 0u);
        for (std::uint64_t n = 1; n <= calls; ++n) {
            std::int32_t number = 0;
            bool fired = false;
            {
                FaultInjection injection(n, GetParam().fault);
                try {
                    operation(n);
                } catch (const EngineError& failure) {
                    number = failure.number();
                    EXPECT_FALSE(failure.message().empty());
                }
                fired = injection.fired();
            }
            ASSERT_TRUE(fired) << "call " << n;
            if (number != 0) {
                EXPECT_EQ(number, GetParam().number) << "call " << n;
            }
            check(n);
        }
    }

    test::TestDatabase db;
};

TEST_P(FaultTest, InsertFailsCleanlyAndTheNextOneWorks)
{
    auto connection = db.connect("HALVO");
    std::int64_t next = 0;
    fail_each_call(
        [&](std::uint64_t) {
            std::vector<BindValue> binds { ++next, 2.5 };
            connection->execute("INSERT INTO ORDERS VALUES (:1, :2)", binds);
        },
        [&](std::uint64_t) {
            std::vector<BindValue> binds { std::int64_t { 1000000 } + next, 1.0 };
            EXPECT_EQ(connection->execute("INSERT INTO ORDERS VALUES (:1, :2)", binds), 1);
            EXPECT_EQ(connection->execute("DELETE FROM ORDERS WHERE ORDER_ID = :1", std::vector { binds[0] }), 1);
            EXPECT_EQ(rows_of(*connection, "PRAGMA HALVO.integrity_check"), (Rows { { "ok" } }));
        });
}

TEST_P(FaultTest, CatalogQueriesFailCleanly)
{
    auto connection = db.connect("HALVO");
    fail_each_call(
        [&](std::uint64_t) {
            rows_of(*connection, "select column_name from all_tab_columns where table_name = :1 and owner = :2",
                { "ORDERS", "HALVO" });
        },
        [&](std::uint64_t) {
            EXPECT_EQ(
                rows_of(*connection, "select column_name from all_tab_columns where table_name = :1 and owner = :2",
                    { "ORDERS", "HALVO" }),
                (Rows { { "ORDER_ID" }, { "AMOUNT" } }));
        });
}

TEST_P(FaultTest, AdministrationLeavesNoHalfDoneChange)
{
    int attempt = 0;
    fail_each_call(
        [&](std::uint64_t) {
            auto catalog = db.catalog();
            catalog.load_package(
                "HALVO", "PACKAGE P" + std::to_string(++attempt) + " IS PROCEDURE A(X IN OUT NUMBER);\nEND;\n");
        },
        [&](std::uint64_t) {
            auto connection = db.connect("HALVO");
            for (const auto& row : rows_of(*connection, "select distinct name from all_source")) {
                auto described = connection->describe(row[0]);
                ASSERT_EQ(described.package.subprograms.size(), 1u) << row[0];
            }
            EXPECT_EQ(rows_of(*connection, "PRAGMA sys.integrity_check"), (Rows { { "ok" } }));
        });
}

// Opening as a user makes every SQLite call a login makes; only the password check is left out.
TEST_P(FaultTest, OpeningFailsCleanly)
{
    fail_each_call([&](std::uint64_t) { db.connect("HALVO"); },
        [&](std::uint64_t) { EXPECT_EQ(db.connect("HALVO")->user(), "HALVO"); });
}

// The first fallible call of a login opens the catalog: the fault reaches the caller as its error.
TEST_P(FaultTest, TheCallThatIsHitReportsTheFault)
{
    {
        FaultInjection injection(1, GetParam().fault);
        EXPECT_EQ(error_number([&] { db.connect("HALVO"); }), GetParam().number);
        EXPECT_TRUE(injection.fired());
    }
    {
        FaultInjection counter;
        (void)db.connect("HALVO");
        EXPECT_FALSE(counter.fired()) << "counting alone injects nothing";
    }
    FaultInjection past_the_end(1'000'000, GetParam().fault);
    (void)db.connect("HALVO");
    EXPECT_FALSE(past_the_end.fired()) << "a call that is never made cannot fire";
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultTest,
    testing::Values(FaultCase { "out_of_memory", Fault::OutOfMemory, server_error::out_of_memory },
        FaultCase { "io_error", Fault::IoError, server_error::io_error },
        FaultCase { "busy", Fault::Busy, server_error::busy }),
    [](const testing::TestParamInfo<FaultCase>& param) { return param.param.label; });

}
}
