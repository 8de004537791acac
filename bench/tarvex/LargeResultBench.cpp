// Reading a long result forward through the automation objects, as a host walks a dynaset: its
// time against the same statement stepped through SQLite's C API on the same connection
// (interleaved), and the peak memory of reading 10,000,000 rows against reading 100,000, each read
// in a child process of its own. Prints "ratio <name> <measured> <goal> ...".

#include "tarvex/Client.h"

#include "EmbeddedDatabase.h"
#include "ForwardWalk.h"
#include "PeakMemory.h"
#include "RatioReporter.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <sqlite3.h>

#include <cstdio>

namespace {

// Rows 1 to N without a table: SQLite gives them one at a time.
std::string counting_query(long rows)
{
    return fmt::format(
        "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < {}) SELECT x, 'row ' || x FROM n",
        rows);
}

vyn::bench::EmbeddedDatabase& fixture()
{
    static vyn::bench::EmbeddedDatabase instance("tarvex-large-bench");
    return instance;
}

// A host's forward walk over the rows 1 to `rows`.
std::size_t read_through_automation(long rows)
{
    return vyn::bench::walk_forward(
        tarvex::client::Database(fixture().database).create_dynaset(vyn::from_utf8(counting_query(rows))));
}

std::size_t read_through_sqlite(long rows)
{
    auto sql = counting_query(rows);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(fixture().handle, sql.c_str(), -1, &stmt, nullptr);
    std::size_t bytes = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        benchmark::DoNotOptimize(sqlite3_column_int64(stmt, 0));
        benchmark::DoNotOptimize(sqlite3_column_text(stmt, 1));
        bytes += static_cast<std::size_t>(sqlite3_column_bytes(stmt, 1));
    }
    sqlite3_finalize(stmt);
    return bytes;
}

constexpr long kTimedRows = 1000000;

void forward_automation(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(read_through_automation(kTimedRows));
}

void forward_sqlite(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(read_through_sqlite(kTimedRows));
}

}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    fixture();
    using Reporter = vyn::bench::RatioReporter;
    auto in_ms = [](benchmark::internal::Benchmark* pair) { pair->Unit(benchmark::kMillisecond)->Iterations(1); };
    Reporter::interleave("forward_automation", forward_automation, "forward_sqlite", forward_sqlite, in_ms);
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Walking a dynaset forward costs at most 1.5 times stepping the statement.
    reporter.median_ratio("tarvex_forward_1e6_rows", "forward_automation", "forward_sqlite", 1.5);
    // A forward read holds a bounded number of rows: 100 times the rows, at most 1.5 times the memory.
    auto small = vyn::bench::peak_memory_of([] { read_through_automation(100000); });
    auto large = vyn::bench::peak_memory_of([] { read_through_automation(10000000); });
    if (small > 0 && large > 0)
        std::printf("ratio tarvex_peak_memory_forward_1e7_vs_1e5 %.2f 1.50 (%ld KiB against %ld KiB)\n",
            static_cast<double>(large) / static_cast<double>(small), large, small);
    benchmark::Shutdown();
}
