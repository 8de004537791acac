// The ODBC backend on the build tree's MariaDB server (./run bench starts it) against the bare ODBC
// catalog functions: expanding a database of 10,000 tables through the control, on a fresh
// session, against one SQLTables loop on a fresh connection; and opening a table of 1,000 columns
// (its primary key, 60 foreign keys and a CHECK on each other column) against one SQLColumns loop.
// Each pair runs interleaved; prints "ratio <name> <measured> <goal> spread <percent>".

#include "BenchSite.h"
#include "OpenTable.h"
#include "RatioReporter.h"

#include "control/VynTreeView.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <sql.h>
#include <sqlext.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

namespace {

using namespace vyn;
using vyntree::VynTreeView;
using widgets::Node;

constexpr int kTables = 10000;
constexpr int kWideColumns = 1000;
constexpr int kForeignKeys = 60;

// An ODBC connection of its own environment, closed with it.
class Connection {
public:
    explicit Connection(const std::string& text)
    {
        SQLAllocHandle(SQL_HANDLE_ENV, nullptr, &m_environment);
        SQLSetEnvAttr(m_environment, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        SQLAllocHandle(SQL_HANDLE_DBC, m_environment, &m_connection);
        std::string copy = text;
        if (!SQL_SUCCEEDED(SQLDriverConnect(m_connection, nullptr, reinterpret_cast<SQLCHAR*>(copy.data()),
                static_cast<SQLSMALLINT>(copy.size()), nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT))) {
            std::fputs("no ODBC connection to the benchmark's server\n", stderr);
            std::abort();
        }
    }
    ~Connection()
    {
        SQLDisconnect(m_connection);
        SQLFreeHandle(SQL_HANDLE_DBC, m_connection);
        SQLFreeHandle(SQL_HANDLE_ENV, m_environment);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void run(const std::string& sql) const
    {
        auto statement = new_statement();
        std::string copy = sql;
        auto result = SQLExecDirect(statement, reinterpret_cast<SQLCHAR*>(copy.data()), SQL_NTS);
        SQLFreeHandle(SQL_HANDLE_STMT, statement);
        if (!SQL_SUCCEEDED(result) && result != SQL_NO_DATA) {
            std::fprintf(stderr, "the benchmark's statement failed: %s\n", sql.c_str());
            std::abort();
        }
    }

    // The bytes of column `column` of every row of a catalog function's result, read as the
    // backend reads them.
    template<class Call>
    std::size_t read_all(Call call, SQLUSMALLINT column) const
    {
        auto statement = new_statement();
        call(statement);
        std::size_t bytes = 0;
        std::array<char, 256> buffer {};
        while (SQL_SUCCEEDED(SQLFetch(statement))) {
            SQLLEN length = 0;
            SQLGetData(statement, column, SQL_C_CHAR, buffer.data(), static_cast<SQLLEN>(buffer.size()), &length);
            bytes += static_cast<std::size_t>(std::max<SQLLEN>(length, 0));
        }
        SQLFreeHandle(SQL_HANDLE_STMT, statement);
        return bytes;
    }

private:
    SQLHSTMT new_statement() const
    {
        SQLHSTMT statement = nullptr;
        SQLAllocHandle(SQL_HANDLE_STMT, m_connection, &statement);
        return statement;
    }

    SQLHENV m_environment = nullptr;
    SQLHDBC m_connection = nullptr;
};

SQLCHAR* text(std::string& value)
{
    return reinterpret_cast<SQLCHAR*>(value.data());
}

class Fixture {
public:
    explicit Fixture(const std::filesystem::path& server)
        : m_socket((server / "mysqld.sock").string())
    {
        std::random_device random;
        for (int i = 0; i < 12; ++i)
            m_password += fmt::format("{:02x}", random() & 0xff);
        // The server's root logs in by the operating system's word.
        Connection root(fmt::format("Driver=MariaDB;Socket={};UID=root", m_socket));
        root.run("CREATE USER IF NOT EXISTS 'TVX_BENCH'@'localhost'");
        root.run(fmt::format("ALTER USER 'TVX_BENCH'@'localhost' IDENTIFIED BY '{}'", m_password));
        if (root.read_all(
                [](SQLHSTMT statement) {
                    std::string catalog = "WIDE";
                    std::string table = "WIDE";
                    std::string types = "TABLE";
                    SQLTables(
                        statement, text(catalog), SQL_NTS, nullptr, 0, text(table), SQL_NTS, text(types), SQL_NTS);
                },
                3)
            == 0)
            make_databases(root);
        root.run("GRANT SELECT, REFERENCES ON BENCH.* TO 'TVX_BENCH'@'localhost'");
        root.run("GRANT SELECT, REFERENCES ON WIDE.* TO 'TVX_BENCH'@'localhost'");
        std::filesystem::create_directories(m_dir);
        std::ofstream(m_dir / "aliases") << fmt::format("bench = odbc:{}\n", location());
        ::setenv("TVX_ALIASES", (m_dir / "aliases").c_str(), 1);
        browser->set_site(&site);
        browser->init_new();
        browser->put_DatabaseAlias(u"bench");
        browser->put_username(u"TVX_BENCH");
        browser->put_Password(from_utf8(m_password));
    }
    ~Fixture() { std::filesystem::remove_all(m_dir); }

    std::unique_ptr<Connection> connect() const
    {
        return std::make_unique<Connection>(fmt::format("{};UID=TVX_BENCH;PWD={}", location(), m_password));
    }
    void reconnect() { vyn::bench::reconnect(*browser); }
    Node& node(StringView user) { return vyn::bench::top_level_node(browser->tree_view(), user); }

    vyn::bench::BenchSite site;
    Ref<VynTreeView> browser = make<VynTreeView>();

private:
    std::string location() const { return fmt::format("Driver=MariaDB;Socket={};Database=BENCH", m_socket); }

    static void make_databases(const Connection& root)
    {
        std::puts("making the benchmark's databases (once for this server)");
        root.run("DROP DATABASE IF EXISTS BENCH");
        root.run("DROP DATABASE IF EXISTS WIDE");
        root.run("CREATE DATABASE BENCH");
        root.run("CREATE DATABASE WIDE");
        root.run(fmt::format("CREATE PROCEDURE BENCH.MAKE() BEGIN DECLARE i INT DEFAULT 1; WHILE i <= {} DO "
                             "EXECUTE IMMEDIATE CONCAT('CREATE TABLE BENCH.T', LPAD(i, 5, '0'), "
                             "' (ID INT PRIMARY KEY, NAME VARCHAR(20)) ENGINE=Aria'); SET i = i + 1; END WHILE; END",
            kTables));
        root.run("CALL BENCH.MAKE()");
        root.run("DROP PROCEDURE BENCH.MAKE");
        root.run("CREATE TABLE WIDE.REF (ID INT PRIMARY KEY)");
        std::string columns = "C0001 INT PRIMARY KEY";
        for (int i = 2; i <= kWideColumns; ++i) {
            columns += fmt::format(", C{:04} INT", i);
            if (i > kForeignKeys + 1)
                columns += fmt::format(" CHECK (C{:04} >= 0)", i);
        }
        for (int i = 2; i <= kForeignKeys + 1; ++i)
            columns += fmt::format(", FOREIGN KEY (C{:04}) REFERENCES WIDE.REF (ID)", i);
        root.run("CREATE TABLE WIDE.WIDE (" + columns + ") ENGINE=InnoDB ROW_FORMAT=DYNAMIC");
    }

    std::string m_socket;
    std::string m_password;
    std::filesystem::path m_dir = std::filesystem::temp_directory_path() / fmt::format("odbc-bench-{}", ::getpid());
};

Fixture* g_fixture = nullptr;

void expand_database_control(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        g_fixture->reconnect();
        auto& user = g_fixture->node(u"BENCH");
        state.ResumeTiming();
        g_fixture->browser->tree_view().user_expand(user);
    }
}

// One catalog function's rows read on a fresh connection, the connection's making and closing not
// timed.
template<class Call>
void read_on_fresh_connection(benchmark::State& state, Call call, SQLUSMALLINT column)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto connection = g_fixture->connect();
        state.ResumeTiming();
        benchmark::DoNotOptimize(connection->read_all(call, column));
        state.PauseTiming();
        connection.reset();
        state.ResumeTiming();
    }
}

void expand_database_odbc(benchmark::State& state)
{
    read_on_fresh_connection(
        state,
        [](SQLHSTMT statement) {
            std::string catalog = "BENCH";
            std::string any = "%";
            std::string types = "TABLE";
            SQLTables(statement, text(catalog), SQL_NTS, nullptr, 0, text(any), SQL_NTS, text(types), SQL_NTS);
        },
        3);
}

void open_table_control(benchmark::State& state)
{
    vyn::bench::open_table(state, *g_fixture->browser, u"WIDE", u"WIDE");
}

void open_table_odbc(benchmark::State& state)
{
    read_on_fresh_connection(
        state,
        [](SQLHSTMT statement) {
            std::string catalog = "WIDE";
            std::string table = "WIDE";
            std::string any = "%";
            SQLColumns(statement, text(catalog), SQL_NTS, nullptr, 0, text(table), SQL_NTS, text(any), SQL_NTS);
        },
        4);
}

}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    const char* server = std::getenv("TVX_MARIADB_SERVER");
    if (!server) {
        std::puts("ODBC benchmarks skipped: no MariaDB server running (./run bench starts one where mariadb-server is "
                  "installed)");
        return 0;
    }
    ::setenv("ODBCSYSINI", server, 1);
    ::setenv("ODBCINSTINI", "odbcinst.ini", 1);
    Fixture fixture(server);
    g_fixture = &fixture;
    using Reporter = vyn::bench::RatioReporter;
    auto slow = [](benchmark::internal::Benchmark* pair) { pair->Unit(benchmark::kMillisecond)->Iterations(5); };
    Reporter::interleave(
        "expand_database_control", expand_database_control, "expand_database_odbc", expand_database_odbc, slow);
    Reporter::interleave("open_table_control", open_table_control, "open_table_odbc", open_table_odbc, slow);
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.median_ratio(
        "odbc_mariadb_expand_database_10000_tables", "expand_database_control", "expand_database_odbc", 1.3);
    reporter.median_ratio("odbc_mariadb_open_table_1000_columns", "open_table_control", "open_table_odbc", 1.3);
    benchmark::Shutdown();
}
