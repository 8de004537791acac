// Reading the catalog through the automation objects, late bound with cached dispatch ids as the
// control does, against the same dictionary query on the same connection through SQLite's C API.
// Each pair runs interleaved; prints "ratio <name> <measured> <goal> spread <percent>".

#include "tarvex/CatalogQueries.h"
#include "tarvex/Client.h"

#include "EmbeddedDatabase.h"
#include "RatioReporter.h"
#include "SchemaScripts.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <span>
#include <string_view>
#include <vector>

namespace {

using vyn::Variant;

// Compares catalog reads of tables, columns and constraints made through late-bound automation
// objects with the same SQL stepped directly in SQLite. One shared Fixture creates and fills the
// database, opens it through a server session and takes the raw sqlite3 handle out of that
// session's backend, so both readers use one connection and its caches. Each benchmark passes a
// query and its bind values to read_through_automation or read_through_sqlite, and check_rows
// rejects a read that returned nothing. main calls fixture() before the run, so that no round pays
// for building the schema.
constexpr int kTables = 10000;
constexpr int kWideColumns = 1000;

using tarvex::catalog::kColumnsQuery;
using tarvex::catalog::kConstraintsQuery;
using tarvex::catalog::kTablesQuery;

// BENCH's tables, and one wide table with a primary key, a foreign key on every fourth column
// and a check on every other one.
vyn::bench::EmbeddedDatabase& fixture()
{
    static vyn::bench::EmbeddedDatabase instance("tarvex-bench",
        vyn::bench::many_tables_script(kTables) + vyn::bench::wide_table_script(kWideColumns, "T00001(ID)"));
    return instance;
}

// The control's loop through the late-bound client: RecordCount rows, each field read by name,
// then MoveNext.
template<class... Binds>
std::size_t read_through_automation(std::u16string_view sql, std::span<const std::string_view> columns, Binds... binds)
{
    // The binds become Variants in the order given, which must match the order of the query's
    // parameters.
    auto dynaset = tarvex::client::Database(fixture().database).create_dynaset(sql, Variant(binds)...);
    auto rows = dynaset.short_record_count();
    // Fields are looked up by name once, before the loop; after move_next() the same objects give
    // the values of the new row.
    std::vector<tarvex::client::Field> fields;
    for (auto column : columns)
        fields.push_back(dynaset.field(column));
    std::size_t bytes = 0;
    // The counter is 16 bits wide, with a maximum of 32,767. The largest result, about 10,000
    // tables, fits; keep that in mind before raising kTables.
    for (std::int16_t row = 0; row < rows; ++row) {
        for (const auto& field : fields)
            bytes += field.value().string().size();
        dynaset.move_next();
    }
    return bytes;
}

// The same query on the same connection, every value read as text.
std::size_t read_through_sqlite(std::u16string_view query, std::span<const char* const> binds)
{
    auto sql = vyn::to_utf8(query);
    sqlite3_stmt* stmt = nullptr;
    // Preparing is part of the timed work. If it fails, stmt stays null, no row is stepped and the
    // function returns 0, which check_rows reports.
    sqlite3_prepare_v2(fixture().handle, sql.c_str(), -1, &stmt, nullptr);
    // SQLite numbers parameters from 1, hence i + 1. SQLITE_STATIC makes no copy, so the strings
    // must live until the statement is finalized; the callers pass literals.
    for (std::size_t i = 0; i < binds.size(); ++i)
        sqlite3_bind_text(stmt, static_cast<int>(i + 1), binds[i], -1, SQLITE_STATIC);
    std::size_t bytes = 0;
    int columns = sqlite3_column_count(stmt);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        for (int i = 0; i < columns; ++i) {
            // The text is fetched before its length, so that sqlite3_column_bytes gives the size
            // of the UTF-8 form. Every result column is read, not just those the automation side
            // names.
            benchmark::DoNotOptimize(sqlite3_column_text(stmt, i));
            bytes += static_cast<std::size_t>(sqlite3_column_bytes(stmt, i));
        }
    }
    sqlite3_finalize(stmt);
    return bytes;
}

void check_rows(benchmark::State& state, std::size_t bytes)
{
    // An empty result would be very fast and give a meaningless ratio, so the benchmark is marked
    // as failed instead.
    if (bytes == 0)
        state.SkipWithError("no rows read");
}

void tables_automation(benchmark::State& state)
{
    constexpr std::string_view columns[] = { "TABLE_NAME" };
    for (auto _ : state)
        check_rows(state, read_through_automation(kTablesQuery, columns, u"BENCH"));
}

void tables_sqlite(benchmark::State& state)
{
    constexpr const char* binds[] = { "BENCH" };
    for (auto _ : state)
        check_rows(state, read_through_sqlite(kTablesQuery, binds));
}

void columns_automation(benchmark::State& state)
{
    constexpr std::string_view columns[] = { "COLUMN_NAME" };
    for (auto _ : state)
        check_rows(state, read_through_automation(kColumnsQuery, columns, u"WIDE", u"BENCH"));
}

void columns_sqlite(benchmark::State& state)
{
    constexpr const char* binds[] = { "WIDE", "BENCH" };
    for (auto _ : state)
        check_rows(state, read_through_sqlite(kColumnsQuery, binds));
}

void constraints_automation(benchmark::State& state)
{
    constexpr std::string_view columns[] = { "COLUMN_NAME", "CONSTRAINT_TYPE" };
    // The query takes the table name twice and then the owner twice; constraints_sqlite binds the
    // same four values in the same order.
    for (auto _ : state)
        check_rows(state, read_through_automation(kConstraintsQuery, columns, u"WIDE", u"WIDE", u"BENCH", u"BENCH"));
}

void constraints_sqlite(benchmark::State& state)
{
    constexpr const char* binds[] = { "WIDE", "WIDE", "BENCH", "BENCH" };
    for (auto _ : state)
        check_rows(state, read_through_sqlite(kConstraintsQuery, binds));
}

}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // The database and its dictionary are built before anything is measured.
    fixture().database->call(
        "CreateDynaset", Variant(u"select count(*) from all_cons_columns"), Variant(std::int32_t { 0 }));
    using Reporter = vyn::bench::RatioReporter;
    auto in_ms = [](benchmark::internal::Benchmark* pair) { pair->Unit(benchmark::kMillisecond)->MinTime(0.1); };
    auto in_us = [](benchmark::internal::Benchmark* pair) { pair->Unit(benchmark::kMicrosecond)->MinTime(0.1); };
    Reporter::interleave("tables_automation", tables_automation, "tables_sqlite", tables_sqlite, in_ms);
    Reporter::interleave("columns_automation", columns_automation, "columns_sqlite", columns_sqlite, in_us);
    Reporter::interleave(
        "constraints_automation", constraints_automation, "constraints_sqlite", constraints_sqlite, in_us);
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Each catalog read through the automation objects costs at most 1.5 times the bare query.
    reporter.median_ratio("tarvex_all_tables_10000", "tables_automation", "tables_sqlite", 1.5);
    reporter.median_ratio("tarvex_all_tab_columns_1000", "columns_automation", "columns_sqlite", 1.5);
    reporter.median_ratio("tarvex_constraints_1000", "constraints_automation", "constraints_sqlite", 1.5);
    benchmark::Shutdown();
}
