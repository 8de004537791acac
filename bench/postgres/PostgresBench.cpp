// The PostgreSQL backend against libpq alone, on the build tree's cluster (./run bench starts it):
// expanding a schema of 10,000 tables and opening a table of 1,000 columns with 1,000 constraint
// rows through the control, each on a fresh session, against the bare pg_catalog queries on a
// fresh connection; and OpenDatabase with its temporary views against a bare PQconnectdbParams.
// Each pair runs interleaved; prints "ratio <name> <measured> <goal> spread <percent>".

#include "BenchSite.h"
#include "ClusterOwner.h"
#include "RatioReporter.h"

#include "Session.h"
#include "control/VynTreeView.h"
#include "tarvex/Client.h"
#include "vyn/framework/Font.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <libpq-fe.h>
#include <sodium.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

using namespace vyn;
using vyntree::VynTreeView;
using widgets::Node;

constexpr int kPort = 55432;
constexpr int kTables = 10000;
constexpr int kWideColumns = 1000;
constexpr const char* kDatabase = "tvx_bench";

// BENCH holds 10,000 small tables; WIDE one table whose every column has one constraint row:
// the primary key, then foreign keys and checks in turn.
constexpr const char* kSchema = R"sql(
SET ROLE tvx_bench;
CREATE TABLE wide.ref (id integer PRIMARY KEY);
DO $$DECLARE
    columns text := 'c0001 integer PRIMARY KEY';
BEGIN
    FOR i IN 2..1000 LOOP
        columns := columns || format(', c%s integer %s', lpad(i::text, 4, '0'),
            CASE WHEN i % 2 = 1 THEN 'REFERENCES wide.ref(id)' ELSE format('CHECK (c%s >= 0)', lpad(i::text, 4, '0')) END);
    END LOOP;
    EXECUTE 'CREATE TABLE wide.wide (' || columns || ')';
END$$;
)sql";

constexpr const char* kBareTables
    = "SELECT c.relname FROM pg_class c WHERE c.relnamespace = 'bench'::regnamespace AND c.relkind IN ('r', 'p', 'f')";
constexpr const char* kBareColumns = "SELECT a.attname FROM pg_attribute a WHERE a.attrelid = 'wide.wide'::regclass "
                                     "AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum";
constexpr const char* kBareConstraints
    = "SELECT a.attname, k.contype FROM pg_constraint k CROSS JOIN LATERAL unnest(k.conkey) AS u(attnum) "
      "JOIN pg_attribute a ON a.attrelid = k.conrelid AND a.attnum = u.attnum "
      "WHERE k.conrelid = 'wide.wide'::regclass AND k.contype IN ('p', 'f', 'c')";

// Every value of a query's rows, read as the control reads its values: all of them.
std::size_t read_all(PGconn* connection, const char* sql)
{
    PGresult* result = PQexecParams(connection, sql, 0, nullptr, nullptr, nullptr, nullptr, 0);
    std::size_t bytes = 0;
    for (int row = 0; row < PQntuples(result); ++row) {
        for (int column = 0; column < PQnfields(result); ++column)
            bytes += static_cast<std::size_t>(PQgetlength(result, row, column));
    }
    PQclear(result);
    return bytes;
}

class Fixture {
public:
    explicit Fixture(std::filesystem::path cluster)
        : m_socket((cluster / "socket").string())
    {
        unsigned char bytes[12];
        randombytes_buf(bytes, sizeof bytes);
        for (auto byte : bytes)
            m_password += fmt::format("{:02x}", byte);
        PGconn* owner = owner_connection("postgres");
        run(owner,
            fmt::format("DO $$BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'tvx_bench') THEN "
                        "CREATE ROLE tvx_bench LOGIN; END IF; END$$; ALTER ROLE tvx_bench PASSWORD '{}'",
                m_password));
        if (!complete()) {
            std::puts("making the benchmark's schemas (once for this cluster)");
            run(owner, "DROP DATABASE IF EXISTS tvx_bench WITH (FORCE)");
            run(owner, "CREATE DATABASE tvx_bench OWNER tvx_bench");
            PGconn* bench = owner_connection(kDatabase);
            run(bench, "CREATE SCHEMA bench AUTHORIZATION tvx_bench; CREATE SCHEMA wide AUTHORIZATION tvx_bench");
            // In batches: one transaction cannot lock 10,000 new tables.
            for (int first = 1; first <= kTables; first += 500) {
                run(bench,
                    fmt::format("SET ROLE tvx_bench; DO $$BEGIN FOR i IN {}..{} LOOP EXECUTE format("
                                "'CREATE TABLE bench.t%s (id integer PRIMARY KEY, name text)', "
                                "lpad(i::text, 5, '0')); END LOOP; END$$",
                        first, first + 499));
            }
            run(bench, kSchema);
            // The statistics autovacuum would gather later: without them the bare constraint
            // query is planned as a hash join that rescans the table's 1,000 attributes for
            // every constraint row.
            run(bench, "RESET ROLE; ANALYZE pg_catalog.pg_class, pg_catalog.pg_attribute, pg_catalog.pg_constraint");
            PQfinish(bench);
        }
        PQfinish(owner);
        std::filesystem::create_directories(m_dir);
        std::ofstream(m_dir / "aliases") << fmt::format(
            "bench = postgresql:///{}?host={}&port={}\n", kDatabase, m_socket, kPort);
        ::setenv("TVX_ALIASES", (m_dir / "aliases").c_str(), 1);
        browser->set_site(&site);
        browser->init_new();
        browser->put_DatabaseAlias(u"bench");
        browser->put_username(u"TVX_BENCH");
        browser->put_Password(from_utf8(m_password));
    }
    ~Fixture() { std::filesystem::remove_all(m_dir); }

    Ref<Dispatch> open_database() const
    {
        return tarvex::client::Session(make<tarvex::server::Session>())
            .open_database(u"bench", from_utf8("TVX_BENCH/" + m_password));
    }
    PGconn* connect() const
    {
        auto port = std::to_string(kPort);
        const char* keys[] = { "host", "port", "dbname", "user", "password", nullptr };
        const char* values[] = { m_socket.c_str(), port.c_str(), kDatabase, "tvx_bench", m_password.c_str(), nullptr };
        return PQconnectdbParams(keys, values, 0);
    }
    // A fresh session of the control: the root and the user nodes, none of them open.
    void reconnect()
    {
        if (!browser->ConnectToTarvex().is_empty())
            std::abort();
    }
    Node& node(StringView path_user, StringView table = {})
    {
        for (auto user = browser->tree_view().nodes().item(1)->child(); user; user = user->next()) {
            if (user->text() != path_user)
                continue;
            if (table.empty())
                return *user;
            for (auto child = user->child(); child; child = child->next()) {
                if (child->text() == table)
                    return *child;
            }
        }
        std::abort();
    }

    vyn::bench::BenchSite site;
    Ref<VynTreeView> browser = make<VynTreeView>();

private:
    // Whether an earlier run made the whole schema: its last table exists.
    bool complete() const
    {
        PGconn* owner = owner_connection("postgres");
        bool exists = read_all(owner, "SELECT 1 FROM pg_database WHERE datname = 'tvx_bench'") > 0;
        PQfinish(owner);
        if (!exists)
            return false;
        PGconn* bench = owner_connection(kDatabase);
        bool made = read_all(bench, "SELECT to_regclass('wide.wide')") > 0;
        PQfinish(bench);
        return made;
    }

    // A connection as the cluster's owner, who logs in by the operating system's word.
    PGconn* owner_connection(const char* database) const
    {
        auto port = std::to_string(kPort);
        auto owner = vyn::bench::cluster_owner();
        const char* keys[] = { "host", "port", "dbname", "user", nullptr };
        const char* values[] = { m_socket.c_str(), port.c_str(), database, owner.c_str(), nullptr };
        PGconn* connection = PQconnectdbParams(keys, values, 0);
        if (PQstatus(connection) != CONNECTION_OK) {
            std::fprintf(stderr, "no connection as the cluster's owner: %s", PQerrorMessage(connection));
            std::abort();
        }
        return connection;
    }
    static void run(PGconn* connection, const std::string& sql)
    {
        PGresult* result = PQexec(connection, sql.c_str());
        if (PQresultStatus(result) != PGRES_COMMAND_OK) {
            std::fprintf(stderr, "%s", PQresultErrorMessage(result));
            std::abort();
        }
        PQclear(result);
    }

    std::string m_socket;
    std::string m_password;
    std::filesystem::path m_dir = std::filesystem::temp_directory_path() / fmt::format("postgres-bench-{}", ::getpid());
};

Fixture* g_fixture = nullptr;

void expand_schema_control(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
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
        PGconn* connection = g_fixture->connect();
        state.ResumeTiming();
        benchmark::DoNotOptimize(read_all(connection, kBareTables));
        state.PauseTiming();
        PQfinish(connection);
        state.ResumeTiming();
    }
}

void open_table_control(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        g_fixture->reconnect();
        g_fixture->browser->tree_view().user_expand(g_fixture->node(u"WIDE"));
        auto& table = g_fixture->node(u"WIDE", u"WIDE");
        state.ResumeTiming();
        g_fixture->browser->tree_view().user_expand(table);
    }
}

void open_table_libpq(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        PGconn* connection = g_fixture->connect();
        read_all(connection, "SELECT 1");
        state.ResumeTiming();
        benchmark::DoNotOptimize(read_all(connection, kBareConstraints));
        benchmark::DoNotOptimize(read_all(connection, kBareColumns));
        state.PauseTiming();
        PQfinish(connection);
        state.ResumeTiming();
    }
}

void open_database_server(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(g_fixture->open_database());
}

void open_database_libpq(benchmark::State& state)
{
    for (auto _ : state) {
        PGconn* connection = g_fixture->connect();
        if (PQstatus(connection) != CONNECTION_OK)
            state.SkipWithError("no connection");
        PQfinish(connection);
    }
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
    using Reporter = vyn::bench::RatioReporter;
    auto slow = [](benchmark::internal::Benchmark* pair) { pair->Unit(benchmark::kMillisecond)->Iterations(5); };
    Reporter::interleave(
        "expand_schema_control", expand_schema_control, "expand_schema_libpq", expand_schema_libpq, slow);
    Reporter::interleave("open_table_control", open_table_control, "open_table_libpq", open_table_libpq, slow);
    Reporter::interleave(
        "open_database_server", open_database_server, "open_database_libpq", open_database_libpq, slow);
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The backend's views and the control cost little beside the catalog's own queries.
    reporter.median_ratio("postgres_expand_schema_10000_tables", "expand_schema_control", "expand_schema_libpq", 1.5);
    reporter.median_ratio("postgres_open_table_1000_columns", "open_table_control", "open_table_libpq", 1.5);
    reporter.median_ratio("postgres_open_database", "open_database_server", "open_database_libpq", 3.0);
    benchmark::Shutdown();
}
