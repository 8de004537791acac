#pragma once

#include <libpq-fe.h>

#include <filesystem>
#include <memory>
#include <string>

namespace vyn::bench::postgres {

inline constexpr int kPort = 55432;
inline constexpr const char* kDatabase = "tvx_bench";
// The login role, who owns every schema of the database.
inline constexpr const char* kRole = "tvx_bench";
inline constexpr int kTables = 10000;
// Users of other tables, beside BENCH and WIDE: the database holds 100,000 tables and more.
inline constexpr int kOtherUsers = 90;
inline constexpr int kTablesOfOtherUsers = 1000;
inline constexpr int kWideColumns = 1000;

struct ConnectionDeleter {
    void operator()(PGconn* connection) const noexcept { PQfinish(connection); }
};
using Connection = std::unique_ptr<PGconn, ConnectionDeleter>;

// The benchmarks' database tvx_bench on the build tree's cluster, made once for a cluster:
//   BENCH     10,000 small tables, each with a primary key
//   WIDE      one table whose every column has one constraint row (the primary key, then foreign
//             keys and checks in turn), and the table its keys refer to
//   O001..    90 users of 1,000 tables each
//   P2000, P10000  packages (schemas of routines) of 2,000 and 10,000 procedures
// The login role gets a fresh password each run; an alias file `bench` names the database while
// the object lives (TVX_ALIASES).
class BenchDatabase {
public:
    explicit BenchDatabase(const std::filesystem::path& cluster);
    ~BenchDatabase();
    BenchDatabase(const BenchDatabase&) = delete;
    BenchDatabase& operator=(const BenchDatabase&) = delete;

    const std::string& password() const { return m_password; }
    const std::string& socket() const { return m_socket; }
    // The login role's connection through the socket folder `socket` and port (a proxy's, say);
    // the cluster's own by default. It aborts when the server refuses it.
    Connection connect() const { return connect(m_socket, kPort); }
    Connection connect(const std::string& socket, int port) const;
    // Writes the alias `name` for the database as reached through `socket` and `port`.
    void add_alias(const std::string& name, const std::string& socket, int port);

    // The rows of a query, every value read as the control reads its values; aborts on failure.
    static std::size_t read_all(PGconn* connection, const char* sql);
    static void run(PGconn* connection, const std::string& sql);

private:
    bool complete() const;
    void make();
    Connection owner_connection(const char* database) const;

    std::string m_socket;
    std::string m_password;
    std::string m_aliases;
    std::filesystem::path m_dir;
};

}
