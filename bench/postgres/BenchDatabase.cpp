#include "BenchDatabase.h"

#include "ClusterOwner.h"

#include <fmt/format.h>
#include <sodium.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace vyn::bench::postgres {

namespace {

// The comment the database carries once every schema below is made; a new layout gets a new one,
// so that a cluster made by an older benchmark is made again.
constexpr const char* kLayout = "vyntree benchmarks, layout 2";

constexpr const char* kWideSchema = R"sql(
CREATE TABLE wide.ref (id integer PRIMARY KEY);
DO $$DECLARE
    columns text := 'c0001 integer PRIMARY KEY';
BEGIN
    FOR i IN 2..1000 LOOP
        columns := columns || format(', c%s integer %s', lpad(i::text, 4, '0'),
            CASE WHEN i % 2 = 1 THEN 'REFERENCES wide.ref(id)' ELSE format('CHECK (c%s >= 0)', lpad(i::text, 4, '0')) END);
    END LOOP;
    EXECUTE 'CREATE TABLE wide.wide (' || columns || ')';
END$$
)sql";

// Makes `count` objects of `statement` (a format() text whose %s is the object's five-digit
// number) in one statement that commits every 500: one transaction cannot lock thousands of new
// tables.
std::string make_each(int count, std::string_view statement)
{
    return fmt::format("DO $$BEGIN FOR i IN 1..{} LOOP EXECUTE format('{}', lpad(i::text, 5, '0')); "
                       "IF i % 500 = 0 THEN COMMIT; END IF; END LOOP; END$$",
        count, statement);
}

Connection checked(PGconn* connection)
{
    Connection owned(connection);
    if (PQstatus(connection) != CONNECTION_OK) {
        std::fprintf(stderr, "no connection: %s", PQerrorMessage(connection));
        std::abort();
    }
    return owned;
}

}

BenchDatabase::BenchDatabase(const std::filesystem::path& cluster)
    : m_socket((cluster / "socket").string())
    , m_dir(std::filesystem::temp_directory_path() / fmt::format("postgres-bench-{}", ::getpid()))
{
    unsigned char bytes[12];
    randombytes_buf(bytes, sizeof bytes);
    for (auto byte : bytes)
        m_password += fmt::format("{:02x}", byte);
    auto owner = owner_connection("postgres");
    run(owner.get(),
        fmt::format("DO $$BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = '{0}') THEN "
                    "CREATE ROLE {0} LOGIN; END IF; END$$; ALTER ROLE {0} PASSWORD '{1}'",
            kRole, m_password));
    if (!complete()) {
        std::puts("making the benchmark's database of 100,000 tables (once for this cluster)");
        make();
    }
    std::filesystem::create_directories(m_dir);
    add_alias("bench", m_socket, kPort);
}

BenchDatabase::~BenchDatabase()
{
    std::filesystem::remove_all(m_dir);
}

void BenchDatabase::add_alias(const std::string& name, const std::string& socket, int port)
{
    m_aliases += fmt::format("{} = postgresql:///{}?host={}&port={}\n", name, kDatabase, socket, port);
    std::ofstream(m_dir / "aliases") << m_aliases;
    ::setenv("TVX_ALIASES", (m_dir / "aliases").c_str(), 1);
}

Connection BenchDatabase::connect(const std::string& socket, int port) const
{
    auto port_text = std::to_string(port);
    const char* keys[] = { "host", "port", "dbname", "user", "password", nullptr };
    const char* values[] = { socket.c_str(), port_text.c_str(), kDatabase, kRole, m_password.c_str(), nullptr };
    return checked(PQconnectdbParams(keys, values, 0));
}

std::size_t BenchDatabase::read_all(PGconn* connection, const char* sql)
{
    PGresult* result = PQexecParams(connection, sql, 0, nullptr, nullptr, nullptr, nullptr, 0);
    if (PQresultStatus(result) != PGRES_TUPLES_OK) {
        std::fprintf(stderr, "%s", PQresultErrorMessage(result));
        std::abort();
    }
    std::size_t bytes = 0;
    for (int row = 0; row < PQntuples(result); ++row) {
        for (int column = 0; column < PQnfields(result); ++column)
            bytes += static_cast<std::size_t>(PQgetlength(result, row, column));
    }
    PQclear(result);
    return bytes;
}

void BenchDatabase::run(PGconn* connection, const std::string& sql)
{
    PGresult* result = PQexec(connection, sql.c_str());
    if (PQresultStatus(result) != PGRES_COMMAND_OK) {
        std::fprintf(stderr, "%s", PQresultErrorMessage(result));
        std::abort();
    }
    PQclear(result);
}

bool BenchDatabase::complete() const
{
    auto owner = owner_connection("postgres");
    auto layout = fmt::format("SELECT 1 FROM pg_database WHERE datname = '{}' "
                              "AND pg_catalog.shobj_description(oid, 'pg_database') = '{}'",
        kDatabase, kLayout);
    return read_all(owner.get(), layout.c_str()) > 0;
}

void BenchDatabase::make()
{
    auto owner = owner_connection("postgres");
    run(owner.get(), fmt::format("DROP DATABASE IF EXISTS {} WITH (FORCE)", kDatabase));
    run(owner.get(), fmt::format("CREATE DATABASE {0} OWNER {1}", kDatabase, kRole));
    auto bench = owner_connection(kDatabase);
    run(bench.get(), fmt::format("SET ROLE {}", kRole));
    run(bench.get(), "CREATE SCHEMA bench; CREATE SCHEMA wide; CREATE SCHEMA p2000; CREATE SCHEMA p10000");
    run(bench.get(), make_each(kTables, "CREATE TABLE bench.t%s (id integer PRIMARY KEY, name text)"));
    run(bench.get(), kWideSchema);
    for (int user = 1; user <= kOtherUsers; ++user) {
        auto schema = fmt::format("o{:03}", user);
        run(bench.get(), "CREATE SCHEMA " + schema);
        run(bench.get(),
            make_each(kTablesOfOtherUsers, fmt::format("CREATE TABLE {}.t%s (id integer PRIMARY KEY)", schema)));
    }
    for (int routines : { 2000, 10000 }) {
        run(bench.get(),
            make_each(routines,
                fmt::format("CREATE PROCEDURE p{}.r%s(id integer, INOUT name text, INOUT total numeric) "
                            "LANGUAGE plpgsql AS ''BEGIN END''",
                    routines)));
    }
    // The statistics autovacuum would gather later: without them the planner misjudges the
    // catalog's sizes.
    run(bench.get(), "RESET ROLE");
    run(bench.get(),
        "VACUUM ANALYZE pg_catalog.pg_class, pg_catalog.pg_attribute, pg_catalog.pg_constraint, "
        "pg_catalog.pg_proc, pg_catalog.pg_depend, pg_catalog.pg_type, pg_catalog.pg_namespace");
    run(bench.get(), fmt::format("COMMENT ON DATABASE {} IS '{}'", kDatabase, kLayout));
}

Connection BenchDatabase::owner_connection(const char* database) const
{
    auto port = std::to_string(kPort);
    auto owner = vyn::bench::cluster_owner();
    const char* keys[] = { "host", "port", "dbname", "user", nullptr };
    const char* values[] = { m_socket.c_str(), port.c_str(), database, owner.c_str(), nullptr };
    return checked(PQconnectdbParams(keys, values, 0));
}

}
