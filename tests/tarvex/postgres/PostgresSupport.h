#pragma once

// The throwaway cluster the tests run against (./run test starts it and names its folder in
// TVX_PG_CLUSTER), and helpers to reach it as its owner and through the server.

#include "tarvex/Client.h"
#include "vyn/runtime/Dispatch.h"
#include "vyn/test/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace tarvex::postgres::test {

inline constexpr int kPort = 55432;

// The cluster itself, its streaming standby and pgbouncer before it in transaction mode and in
// statement mode, each on its own port of the cluster's socket folder (samples/tvxpg/cluster.sh).
enum class Server : std::uint8_t { Primary, Standby, Pooler, StatementPooler };
inline constexpr Server kServers[] = { Server::Primary, Server::Standby, Server::Pooler, Server::StatementPooler };
int port_of(Server server) noexcept;
std::string_view name_of(Server server) noexcept;

struct Cluster {
    std::filesystem::path dir;
    // The role the cluster's owner logs in as, by the operating system's word.
    std::string owner;

    std::filesystem::path socket() const { return dir / "socket"; }
    std::string uri(std::string_view database, std::string_view extra = {}, Server server = Server::Primary) const;
    // Whether the server listens; in CI the standby and the pooler must.
    bool serves(Server server) const;
    // Runs SQL as the owner on a database of the cluster; false when psql fails.
    bool run_sql(std::string_view database, const std::string& sql) const;
    // The rows of one query as the owner, as psql -At prints them.
    std::string query_sql(std::string_view database, const std::string& sql) const;
};

// The cluster of TVX_PG_CLUSTER; nullopt where none is running.
std::optional<Cluster> running_cluster();
const Cluster& cluster();

// An alias file of the test's own with `lines`, named by TVX_ALIASES while the object lives.
class Aliases {
public:
    explicit Aliases(const std::string& lines);
    ~Aliases();
    Aliases(const Aliases&) = delete;
    Aliases& operator=(const Aliases&) = delete;

private:
    vyn::test::TemporaryFolder m_dir;
    std::string m_old;
};

// Runs a program with arguments and environment additions; its exit status and output.
struct Outcome {
    int status = -1;
    std::string output;
};
Outcome run_program(const std::vector<std::string>& command, const std::vector<std::string>& environment = {});

// A database of the test's own, owned by a login role with a fresh random password; both go when
// the test ends.
class OwnDatabase : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // A session of the role on the database.
    vyn::Ref<vyn::Dispatch> open();

    static constexpr const char* kName = "tvx_own";
    std::string password;
    Aliases aliases { "own = " + cluster().uri(kName) + "\n" };
};

// Every row of a query with text values for :1, :2, ..., as vyn::test::rows_of.
std::string rows_of(
    const vyn::Ref<vyn::Dispatch>& database, std::u16string_view sql, const std::vector<vyn::String>& binds);
// The one column of every row.
std::vector<vyn::String> column_of(
    const vyn::Ref<vyn::Dispatch>& database, std::u16string_view sql, const std::vector<vyn::String>& binds);

}
