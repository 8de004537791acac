// Reading a long result forward from the build tree's cluster (./run bench starts it) through the
// automation objects, as a host walks a dynaset: its time against a bare libpq loop that reads the
// same rows one at a time (single-row mode) on a connection of its own (interleaved), and the peak
// memory of reading 10,000,000 rows against reading 100,000, each read in a child process of its
// own. Prints "ratio <name> <measured> <goal> ...".

#include "ClusterOwner.h"
#include "ForwardWalk.h"
#include "PeakMemory.h"
#include "RatioReporter.h"

#include "Session.h"
#include "tarvex/Client.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

using vyn::Variant;

constexpr int kPort = 55432;

// Rows 1 to N, an integer and a text, which the server makes as they are sent.
std::string counting_query(long rows)
{
    return fmt::format("select x, 'row ' || x from (select generate_series(1, {}) as x) as n", rows);
}

class Fixture {
public:
    explicit Fixture(const std::filesystem::path& cluster)
        : m_socket((cluster / "socket").string())
        , m_owner(vyn::bench::cluster_owner())
    {
        std::filesystem::create_directories(m_dir);
        std::ofstream(m_dir / "aliases") << fmt::format("pg = postgresql:///tvxd?host={}&port={}\n", m_socket, kPort);
        ::setenv("TVX_ALIASES", (m_dir / "aliases").c_str(), 1);
    }
    ~Fixture()
    {
        if (::getpid() == m_parent)
            std::filesystem::remove_all(m_dir);
    }

    // A session of the cluster's owner, who logs in by the operating system's word.
    vyn::Ref<vyn::Dispatch> open_database() const
    {
        return tarvex::client::Session(vyn::make<tarvex::server::Session>())
            .open_database(u"pg", vyn::from_utf8(m_owner + "/"));
    }
    PGconn* connect() const
    {
        auto port = std::to_string(kPort);
        const char* keys[] = { "host", "port", "dbname", "user", nullptr };
        const char* values[] = { m_socket.c_str(), port.c_str(), "tvxd", m_owner.c_str(), nullptr };
        PGconn* connection = PQconnectdbParams(keys, values, 0);
        if (PQstatus(connection) != CONNECTION_OK) {
            std::fprintf(stderr, "no connection as the cluster's owner: %s", PQerrorMessage(connection));
            std::abort();
        }
        return connection;
    }

private:
    std::string m_socket;
    std::string m_owner;
    std::filesystem::path m_dir
        = std::filesystem::temp_directory_path() / fmt::format("tarvex-pg-large-bench-{}", ::getpid());
    pid_t m_parent = ::getpid();
};

Fixture* g_fixture = nullptr;

// A host's forward walk over the rows 1 to `rows`.
std::size_t read_through_automation(const vyn::Ref<vyn::Dispatch>& database, long rows)
{
    return vyn::bench::walk_forward(
        tarvex::client::Database(database).create_dynaset(vyn::from_utf8(counting_query(rows))));
}

std::size_t read_through_libpq(PGconn* connection, long rows)
{
    auto sql = counting_query(rows);
    if (!PQsendQueryParams(connection, sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0)
        || !PQsetSingleRowMode(connection))
        std::abort();
    std::size_t bytes = 0;
    while (PGresult* result = PQgetResult(connection)) {
        if (PQresultStatus(result) == PGRES_SINGLE_TUPLE) {
            benchmark::DoNotOptimize(std::atol(PQgetvalue(result, 0, 0)));
            bytes += static_cast<std::size_t>(PQgetlength(result, 0, 1));
        }
        PQclear(result);
    }
    return bytes;
}

constexpr long kTimedRows = 1000000;

void forward_automation(benchmark::State& state)
{
    static auto database = g_fixture->open_database();
    for (auto _ : state)
        benchmark::DoNotOptimize(read_through_automation(database, kTimedRows));
}

void forward_libpq(benchmark::State& state)
{
    static PGconn* connection = g_fixture->connect();
    for (auto _ : state)
        benchmark::DoNotOptimize(read_through_libpq(connection, kTimedRows));
}

long peak_memory_of_reading(long rows)
{
    return vyn::bench::peak_memory_of([rows] { read_through_automation(g_fixture->open_database(), rows); });
}

}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    const char* cluster = std::getenv("TVX_PG_CLUSTER");
    if (!cluster) {
        std::puts("PostgreSQL large-result benchmarks skipped: no cluster running (./run bench starts one where "
                  "PostgreSQL 15 is installed)");
        return 0;
    }
    Fixture fixture(cluster);
    g_fixture = &fixture;
    // Before any connection of this process, so that each child makes its own.
    auto small = peak_memory_of_reading(100000);
    auto large = peak_memory_of_reading(10000000);
    using Reporter = vyn::bench::RatioReporter;
    auto in_ms = [](benchmark::internal::Benchmark* pair) { pair->Unit(benchmark::kMillisecond)->Iterations(1); };
    Reporter::interleave("forward_automation", forward_automation, "forward_libpq", forward_libpq, in_ms);
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Walking a dynaset forward costs at most 1.5 times the bare loop over the same rows.
    reporter.median_ratio("postgres_forward_1e6_rows", "forward_automation", "forward_libpq", 1.5);
    // A forward read holds a bounded number of rows: 100 times the rows, at most 1.5 times the memory.
    if (small > 0 && large > 0)
        std::printf("ratio postgres_peak_memory_forward_1e7_vs_1e5 %.2f 1.50 (%ld KiB against %ld KiB)\n",
            static_cast<double>(large) / static_cast<double>(small), large, small);
    benchmark::Shutdown();
}
