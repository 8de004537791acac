#include "PostgresSupport.h"
#include "Session.h"
#include "tarvex/Server.h"
#include "tarvex/ServerErrors.h"
#include "vyn/test/Errors.h"

#include <fmt/format.h>

#include <functional>

namespace tarvex::postgres::test {
namespace {

using vyn::Dispatch;
using vyn::Ref;
using vyn::Variant;
using vyn::test::error_of;

// More rows than a dynaset reads at a time, and more cells than it keeps from its first row.
constexpr int kRows = 100000;
constexpr const char16_t* kCounting = u"select n, 'row ' || n as note from generate_series(1, 100000) as n";

// Walks forward from the current row, which is to be row `from`, through row `last`, checking each.
void expect_rows(const client::Dynaset& rows, int from, int last)
{
    for (int n = from; n <= last; ++n) {
        ASSERT_FALSE(rows.eof()) << "row " << n;
        ASSERT_EQ(rows.field_at(0).value().to_int64(), n);
        ASSERT_EQ(vyn::to_utf8(rows.field_at(1).value().to_string()), fmt::format("row {}", n));
        rows.move_next();
    }
}

// The cases run on the cluster itself and through pgbouncer in transaction mode.
class Streaming : public testing::TestWithParam<Server> {
protected:
    void SetUp() override
    {
        if (!cluster().serves(GetParam()))
            GTEST_SKIP() << name_of(GetParam()) << " does not run";
        database = client::Session(session).open_database(u"tvxpg", u"HALVO/halvo");
    }

    client::Dynaset dynaset(const char16_t* sql) const { return client::Database(database).create_dynaset(sql); }
    void execute(const char16_t* sql) const { database->call("ExecuteSQL", Variant(sql)); }
    void expect_usable() const { EXPECT_EQ(dynaset(u"select 41 + 1").field_at(0).value().to_int64(), 42); }

    Aliases aliases { fmt::format("tvxpg = {}\n", cluster().uri("tvxd", {}, GetParam())) };
    Ref<Dispatch> session = vyn::make<server::Session>();
    Ref<Dispatch> database;
};

TEST_P(Streaming, AForwardReadGivesEveryRowInOrderThenEOF)
{
    auto rows = dynaset(kCounting);
    expect_rows(rows, 1, kRows);
    EXPECT_TRUE(rows.eof());
    EXPECT_EQ(error_of([&] { rows.field_at(0).value(); }), server_error::no_current_row);
}

// The cells of a long read are written again batch after batch: each value is the row's own,
// whatever the cell held before (a longer or shorter text, NULL, a whole or a fractional number).
TEST_P(Streaming, EachRowGivesItsOwnTextsBooleansAndNumbersAfterOthersOfTheSameColumn)
{
    auto rows = dynaset(u"select n, case when n % 3 = 0 then null else repeat('\u00e9', n % 40) || n end as note, "
                        u"case when n % 4 = 0 then null else n % 2 = 0 end as even, "
                        u"case when n % 2 = 0 then n::numeric * 1000000000 else n + 0.5 end as amount "
                        u"from generate_series(1, 100000) as n");
    for (std::int64_t n = 1; n <= kRows; ++n) {
        ASSERT_EQ(rows.field_at(0).value().to_int64(), n);
        auto note = rows.field_at(1).value();
        if (n % 3 == 0) {
            ASSERT_TRUE(note.is_null()) << n;
        } else {
            std::string expected;
            for (std::int64_t i = 0; i < n % 40; ++i)
                expected += "\xc3\xa9";
            ASSERT_EQ(vyn::to_utf8(note.string()), expected + std::to_string(n));
        }
        auto even = rows.field_at(2).value();
        ASSERT_EQ(even, n % 4 == 0 ? Variant::null() : Variant::boolean(n % 2 == 0)) << n;
        auto amount = rows.field_at(3).value();
        if (n % 2 == 0) {
            ASSERT_EQ(amount.type(), n * 1000000000 > INT32_MAX ? vyn::VarType::Int64 : vyn::VarType::Int32) << n;
            ASSERT_EQ(amount.to_int64(), n * 1000000000);
        } else {
            ASSERT_EQ(amount, Variant(static_cast<double>(n) + 0.5));
        }
        rows.move_next();
    }
    EXPECT_TRUE(rows.eof());
}

TEST_P(Streaming, RecordCountReadsToTheEndAndKeepsTheCurrentRow)
{
    auto rows = dynaset(kCounting);
    expect_rows(rows, 1, 1000);
    EXPECT_EQ(rows.record_count(), kRows);
    expect_rows(rows, 1001, kRows);
    EXPECT_EQ(rows.record_count(), kRows);
}

TEST_P(Streaming, GoingBackToTheFirstRowReadsFromItAgain)
{
    auto rows = dynaset(kCounting);
    expect_rows(rows, 1, kRows);
    rows.move_first();
    expect_rows(rows, 1, 3);
}

TEST_P(Streaming, ADynasetLeftWhileItsRowsComeLeavesTheSessionUsable)
{
    {
        auto rows = dynaset(u"select generate_series(1, 1000000000)");
        for (int n = 1; n <= 300; ++n)
            rows.move_next();
        EXPECT_EQ(rows.field_at(0).value().to_int64(), 301);
    }
    expect_usable();
}

// A statement that writes runs once, however often its rows are read: they are all kept.
TEST_P(Streaming, AStatementThatWritesRunsOnceWhenItsRowsAreReadAgain)
{
    execute(u"create table halvo.tvx_marks (n integer)");
    {
        auto rows = dynaset(u"insert into halvo.tvx_marks select generate_series(1, 70000) returning n");
        for (int n = 1; n <= 70000; ++n)
            rows.move_next();
        EXPECT_TRUE(rows.eof());
        rows.move_first();
        EXPECT_EQ(rows.field_at(0).value().to_int64(), 1);
    }
    EXPECT_EQ(dynaset(u"select count(*) from halvo.tvx_marks").field_at(0).value().to_int64(), 70000);
    execute(u"drop table halvo.tvx_marks");
}

// Another statement while a dynaset's rows still come: each kind of call that needs the connection.
struct SecondStatement {
    const char* name;
    std::function<void(const Ref<Dispatch>&)> run;
};

const SecondStatement kSecondStatements[] = {
    { "ExecuteSQL",
        [](const Ref<Dispatch>& database) {
            EXPECT_EQ(database->call("ExecuteSQL", Variant(u"update halvo.orders set amount = amount")).to_int64(), 3);
        } },
    { "CreateDynaset",
        [](const Ref<Dispatch>& database) {
            auto rows = client::Database(database).create_dynaset(u"select generate_series(1, 1000) * 2");
            for (int n = 1; n <= 1000; ++n) {
                ASSERT_EQ(rows.field_at(0).value().to_int64(), 2 * n);
                rows.move_next();
            }
        } },
    { "CatalogQuery",
        [](const Ref<Dispatch>& database) {
            auto rows = client::Database(database).create_dynaset(
                u"select table_name from all_tables where owner = :1 order by table_name", Variant(u"HALVO"));
            EXPECT_EQ(vyn::to_utf8(rows.field_at(0).value().to_string()), "CUSTOMERS");
        } },
    { "Describe",
        [](const Ref<Dispatch>& database) {
            EXPECT_EQ(client::Database(database).describe(u"ORDERS")->get("Type").to_int32(), object_type::table);
        } },
    { "QuotedName",
        [](const Ref<Dispatch>& database) {
            EXPECT_EQ(vyn::to_utf8(database->call("QuotedName", Variant(u"SELECT")).to_string()), "\"select\"");
        } },
};

class SecondStatementWhileRowsCome : public testing::TestWithParam<std::tuple<Server, SecondStatement>> { };

TEST_P(SecondStatementWhileRowsCome, RunsAndTheFirstDynasetKeepsItsRows)
{
    auto [kind, second] = GetParam();
    if (!cluster().serves(kind))
        GTEST_SKIP() << name_of(kind) << " does not run";
    Aliases aliases(fmt::format("tvxpg = {}\n", cluster().uri("tvxd", {}, kind)));
    auto session = vyn::make<server::Session>();
    auto database = client::Session(session).open_database(u"tvxpg", u"HALVO/halvo");
    auto first = client::Database(database).create_dynaset(kCounting);
    expect_rows(first, 1, 300);
    second.run(database);
    expect_rows(first, 301, kRows);
    EXPECT_TRUE(first.eof());
}

INSTANTIATE_TEST_SUITE_P(Postgres, SecondStatementWhileRowsCome,
    testing::Combine(testing::Values(Server::Primary, Server::Pooler), testing::ValuesIn(kSecondStatements)),
    [](const auto& test) {
        return std::string(name_of(std::get<0>(test.param))) + "_" + std::get<1>(test.param).name;
    });

// A call that needs the connection stops while the open dynaset's rows are read ahead for it:
// the call raises its own number; the dynaset gives the rows it held, then raises that number
// once where it needs more, and then runs its query again and reads on from where it was.
TEST_P(Streaming, AStopWhileRowsAreReadAheadReachesBothAndTheDynasetReadsOnAfterwards)
{
    auto rows = dynaset(u"select generate_series(1, 1000000000)");
    for (int n = 1; n <= 300; ++n)
        rows.move_next();
    database->put("StatementTimeLimit", Variant(200));
    EXPECT_EQ(error_of([&] { execute(u"update halvo.orders set amount = amount"); }), server_error::time_limit_passed);
    database->put("StatementTimeLimit", Variant(0));
    std::vector<std::int32_t> failures;
    for (int n = 301; n <= 3000; ++n) {
        if (auto number = error_of([&] { rows.field_at(0).value(); }))
            failures.push_back(number);
        ASSERT_EQ(rows.field_at(0).value().to_int64(), n);
        rows.move_next();
    }
    EXPECT_EQ(failures, std::vector<std::int32_t> { server_error::time_limit_passed });
}

INSTANTIATE_TEST_SUITE_P(Postgres, Streaming, testing::Values(Server::Primary, Server::Pooler),
    [](const auto& test) { return std::string(name_of(test.param)); });

}
}
