// The PostgreSQL backend against libpq alone, on the build tree's cluster (./run bench starts it)
// and a database of more than 100,000 tables (BenchDatabase.h): ConnectToTarvex against a bare
// connect and the bare users query; the first expansion of a user of 10,000 tables and opening a
// table of 1,000 columns with 1,000 constraint rows, each on a fresh session, against the bare
// pg_catalog queries on a fresh connection; opening packages of 2,000 and 10,000 routines against
// their bare pg_proc query; OpenDatabase against a bare PQconnectdbParams. Each pair runs
// interleaved; prints "ratio <name> <measured> <goal> spread <percent>". First of all, the host's
// memory after the tenth session that opens the larger package against after the first.

#include "BenchDatabase.h"
#include "BenchSite.h"
#include "OpenTable.h"
#include "RatioReporter.h"
#include "ResidentMemory.h"
#include "TopLevelNode.h"

#include "Session.h"
#include "control/VynTreeView.h"
#include "tarvex/Client.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <libpq-fe.h>

#include <cstdio>
#include <cstdlib>

namespace {

using namespace vyn;
using vyn::bench::postgres::BenchDatabase;
using vyntree::VynTreeView;
using widgets::Node;

constexpr const char* kBareUsers
    = "SELECT n.nspname, n.oid FROM pg_catalog.pg_namespace n WHERE n.oid IN (SELECT c.relnamespace "
      "FROM pg_catalog.pg_class c WHERE c.relkind IN ('r', 'p', 'f', 'v', 'm')) ORDER BY n.oid";
// The relation kinds are ordinary, partitioned and foreign tables; indexes, such as those behind
// the 10,000 primary keys, are left out.
constexpr const char* kBareTables
    = "SELECT c.relname FROM pg_class c WHERE c.relnamespace = 'bench'::regnamespace AND c.relkind IN ('r', 'p', 'f')";
// Positive attribute numbers are the table's own columns; system columns have negative ones.
constexpr const char* kBareColumns = "SELECT a.attname FROM pg_attribute a WHERE a.attrelid = 'wide.wide'::regclass "
                                     "AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum";
// Unnesting conkey gives one row per constrained column. For wide.wide that is 1 primary key, 499
// foreign keys (odd columns 3 to 999) and 500 checks (even columns 2 to 1000): 1,000 rows.
constexpr const char* kBareConstraints
    = "SELECT a.attname, k.contype FROM pg_constraint k CROSS JOIN LATERAL unnest(k.conkey) AS u(attnum) "
      "JOIN pg_attribute a ON a.attrelid = k.conrelid AND a.attnum = u.attnum "
      "WHERE k.conrelid = 'wide.wide'::regclass AND k.contype IN ('p', 'f', 'c')";

// What a package's routines are made of, as pg_proc holds it.
std::string bare_routines(int routines)
{
    return fmt::format("SELECT p.oid, p.proname, p.prokind, p.prorettype, p.proretset, p.pronargdefaults, "
                       "p.proargtypes, p.proallargtypes, p.proargmodes, p.proargnames FROM pg_catalog.pg_proc p "
                       "WHERE p.pronamespace = 'p{}'::regnamespace ORDER BY p.oid",
        routines);
}

class Fixture {
public:
    explicit Fixture(const char* cluster)
        : database(cluster)
    {
        browser->set_site(&site);
        browser->init_new();
        browser->put_DatabaseAlias(u"bench");
        browser->put_username(u"TVX_BENCH");
        browser->put_Password(from_utf8(database.password()));
        packages->set_site(&site);
        packages->init_new();
        packages->put_StoredProcedure(true);
    }
    ~Fixture()
    {
        browser->set_site(nullptr);
        packages->set_site(nullptr);
    }

    Ref<Dispatch> open_database() const
    {
        return tarvex::client::Session(make<tarvex::server::Session>())
            .open_database(u"bench", from_utf8("TVX_BENCH/" + database.password()));
    }
    // A fresh session of the control: the root and the user nodes, none of them open.
    void reconnect()
    {
        if (!browser->ConnectToTarvex().is_empty())
            std::abort();
    }
    Node& node(StringView user) { return bench::top_level_node(browser->tree_view(), user); }
    // A fresh tree of the packages of TVX_BENCH on `session`, and the node of the one named.
    Node& package_node(const Ref<Dispatch>& session, StringView name)
    {
        packages->PassConnectionForSP(session, u"TVX_BENCH");
        return bench::top_level_node(packages->tree_view(), name);
    }

    BenchDatabase database;
    vyn::bench::BenchSite site;
    Ref<VynTreeView> browser = make<VynTreeView>();
    Ref<VynTreeView> packages = make<VynTreeView>();
    Ref<Dispatch> package_session;
};

// The benchmark functions receive nothing but their State, so main sets this before the run. It
// points at a local of main that lives until the benchmarks are done.
Fixture* g_fixture = nullptr;

std::size_t read_all(PGconn* connection, const char* sql)
{
    return BenchDatabase::read_all(connection, sql);
}

void connect_control(benchmark::State& state)
{
    for (auto _ : state)
        g_fixture->reconnect();
}

void connect_libpq(benchmark::State& state)
{
    for (auto _ : state) {
        auto connection = g_fixture->database.connect();
        benchmark::DoNotOptimize(read_all(connection.get(), kBareUsers));
    }
}

void expand_schema_control(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        // A fresh tree has closed nodes, so each iteration times a first expansion; connecting and
        // finding the node stay off the clock.
        g_fixture->reconnect();
        auto& user = g_fixture->node(u"BENCH");
        state.ResumeTiming();
        g_fixture->browser->tree_view().user_expand(user);
    }
}

void expand_schema_libpq(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto connection = g_fixture->database.connect();
        state.ResumeTiming();
        benchmark::DoNotOptimize(read_all(connection.get(), kBareTables));
        state.PauseTiming();
        connection.reset();
        state.ResumeTiming();
    }
}

void open_table_control(benchmark::State& state)
{
    vyn::bench::open_table(state, *g_fixture->browser, u"WIDE", u"WIDE");
}

void open_table_libpq(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto connection = g_fixture->database.connect();
        read_all(connection.get(), "SELECT 1");
        state.ResumeTiming();
        benchmark::DoNotOptimize(read_all(connection.get(), kBareConstraints));
        benchmark::DoNotOptimize(read_all(connection.get(), kBareColumns));
        state.PauseTiming();
        connection.reset();
        state.ResumeTiming();
    }
}

void open_package_control(benchmark::State& state, StringView name)
{
    if (!g_fixture->package_session)
        g_fixture->package_session = g_fixture->open_database();
    for (auto _ : state) {
        state.PauseTiming();
        auto& package = g_fixture->package_node(g_fixture->package_session, name);
        state.ResumeTiming();
        g_fixture->packages->tree_view().user_expand(package);
    }
}

void open_package_libpq(benchmark::State& state, int routines)
{
    auto connection = g_fixture->database.connect();
    auto sql = bare_routines(routines);
    for (auto _ : state)
        benchmark::DoNotOptimize(read_all(connection.get(), sql.c_str()));
}

void open_database_server(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(g_fixture->open_database());
}

void open_database_libpq(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(g_fixture->database.connect());
}

// One session of the host in stored-procedure mode: log in, list the packages, open P10000.
void package_session()
{
    auto session = g_fixture->open_database();
    g_fixture->packages->tree_view().user_expand(g_fixture->package_node(session, u"P10000"));
}

}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    const char* cluster = std::getenv("TVX_PG_CLUSTER");
    if (!cluster) {
        std::puts("PostgreSQL benchmarks skipped: no cluster running (./run bench starts one where PostgreSQL 15 is "
                  "installed)");
        return 0;
    }
    Fixture fixture(cluster);
    g_fixture = &fixture;
    // First, while no benchmark has yet grown the process.
    vyn::bench::print_memory_after_ten_sessions("postgres_package_memory_tenth_session", package_session, 1.05);
    using Reporter = vyn::bench::RatioReporter;
    auto slow = [](benchmark::internal::Benchmark* pair) { pair->Unit(benchmark::kMillisecond)->Iterations(5); };
    Reporter::interleave("connect_control", connect_control, "connect_libpq", connect_libpq, slow);
    Reporter::interleave(
        "expand_schema_control", expand_schema_control, "expand_schema_libpq", expand_schema_libpq, slow);
    Reporter::interleave("open_table_control", open_table_control, "open_table_libpq", open_table_libpq, slow);
    for (int routines : { 2000, 10000 }) {
        auto name = from_utf8(fmt::format("P{}", routines));
        Reporter::interleave(
            fmt::format("open_package_{}_control", routines),
            [name](benchmark::State& state) { open_package_control(state, name); },
            fmt::format("open_package_{}_libpq", routines),
            [routines](benchmark::State& state) { open_package_libpq(state, routines); }, slow);
    }
    Reporter::interleave(
        "open_database_server", open_database_server, "open_database_libpq", open_database_libpq, slow);
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The backend's queries and the control cost little beside the catalog's own queries.
    reporter.median_ratio("postgres_connect_100000_tables", "connect_control", "connect_libpq", 1.5);
    reporter.median_ratio("postgres_expand_schema_10000_tables", "expand_schema_control", "expand_schema_libpq", 1.3);
    reporter.median_ratio("postgres_open_table_1000_columns", "open_table_control", "open_table_libpq", 1.5);
    reporter.median_ratio(
        "postgres_open_package_2000_routines", "open_package_2000_control", "open_package_2000_libpq", 2.0);
    reporter.median_ratio(
        "postgres_open_package_10000_routines", "open_package_10000_control", "open_package_10000_libpq", 2.0);
    reporter.median_ratio("postgres_open_database", "open_database_server", "open_database_libpq", 1.3);
    benchmark::Shutdown();
}
