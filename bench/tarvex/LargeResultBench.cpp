// Reading a long result forward through the automation objects, as a host walks a dynaset: its
// time against the same statement stepped through SQLite's C API on the same connection
// (interleaved), and the peak memory of reading 10,000,000 rows against reading 100,000, each read
// in a child process of its own. Prints "ratio <name> <measured> <goal> ...".

#include "Database.h"
#include "EmbeddedBackend.h"
#include "Session.h"
#include "tarvex/Client.h"
#include "tarvex/engine/Catalog.h"

#include "ForwardWalk.h"
#include "PeakMemory.h"
#include "RatioReporter.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

using vyn::Variant;

// Rows 1 to N without a table: SQLite gives them one at a time.
std::string counting_query(long rows)
{
    return fmt::format(
        "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < {}) SELECT x, 'row ' || x FROM n",
        rows);
}

class Fixture {
public:
    Fixture()
    {
        m_dir = std::filesystem::temp_directory_path() / fmt::format("tarvex-large-bench-{}", ::getpid());
        std::filesystem::remove_all(m_dir);
        auto folder = m_dir / "db";
        tarvex::engine::Catalog::create(folder, "bench");
        tarvex::engine::Catalog(folder).add_user("BENCH", "bench");
        std::ofstream(m_dir / "aliases") << "bench = " << folder.string() << "\n";
        setenv("TVX_ALIASES", (m_dir / "aliases").c_str(), 1);
        session = vyn::make<tarvex::server::Session>();
        database
            = session->call("OpenDatabase", Variant(u"bench"), Variant(u"BENCH/bench"), Variant(std::int32_t { 0 }))
                  .to_object();
        auto& backend = static_cast<tarvex::server::Database&>(*database).backend();
        handle = dynamic_cast<tarvex::server::EmbeddedBackend&>(backend).connection().native_handle();
    }
    ~Fixture()
    {
        if (::getpid() == m_owner)
            std::filesystem::remove_all(m_dir);
    }

    vyn::Ref<vyn::Dispatch> session;
    vyn::Ref<vyn::Dispatch> database;
    sqlite3* handle = nullptr;

private:
    std::filesystem::path m_dir;
    pid_t m_owner = ::getpid();
};

Fixture& fixture()
{
    static Fixture instance;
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
