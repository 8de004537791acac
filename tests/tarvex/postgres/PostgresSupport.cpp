#include "PostgresSupport.h"

#include "Session.h"
#include "vyn/test/DatabaseText.h"

#include <fmt/format.h>
#include <pwd.h>
#include <sodium.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace tarvex::postgres::test {

namespace fs = std::filesystem;
using vyn::Dispatch;
using vyn::Ref;
using vyn::String;
using vyn::Variant;

int port_of(Server server) noexcept
{
    return kPort + static_cast<int>(server);
}

std::string_view name_of(Server server) noexcept
{
    switch (server) {
    case Server::Standby:
        return "standby";
    case Server::Pooler:
        return "pooler";
    case Server::StatementPooler:
        return "statement pooler";
    default:
        return "primary";
    }
}

std::string Cluster::uri(std::string_view database, std::string_view extra, Server server) const
{
    return fmt::format("postgresql:///{}?host={}&port={}{}", database, socket().string(), port_of(server), extra);
}

bool Cluster::serves(Server server) const
{
    bool listens = fs::exists(socket() / fmt::format(".s.PGSQL.{}", port_of(server)));
    if (!listens && std::getenv("CI"))
        ADD_FAILURE() << "CI: the " << name_of(server) << " of the test cluster does not run";
    return listens;
}

std::string Cluster::query_sql(std::string_view database, const std::string& sql) const
{
    return run_program({ std::string(VYN_PG_BIN) + "/psql", "-X", "-At", "-h", socket().string(), "-p",
                           std::to_string(kPort), "-U", owner, "-d", std::string(database), "-c", sql })
        .output;
}

bool Cluster::run_sql(std::string_view database, const std::string& sql) const
{
    // Without ON_ERROR_STOP psql would exit with 0 after a failed statement in piped input.
    auto command = fmt::format("'{}/psql' -X -q -v ON_ERROR_STOP=1 -h '{}' -p {} -U '{}' -d '{}' >/dev/null",
        VYN_PG_BIN, socket().string(), kPort, owner, database);
    FILE* pipe = ::popen(command.c_str(), "w");
    if (!pipe)
        return false;
    std::fwrite(sql.data(), 1, sql.size(), pipe);
    return ::pclose(pipe) == 0;
}

std::optional<Cluster> running_cluster()
{
    const char* dir = std::getenv("TVX_PG_CLUSTER");
    if (!dir || !fs::exists(fs::path(dir) / "socket" / fmt::format(".s.PGSQL.{}", kPort)))
        return std::nullopt;
    // PostgreSQL refuses to run as root, so under root the cluster belongs to a separate account.
    std::string owner = "vyntree-pg";
    if (::geteuid() != 0) {
        const passwd* entry = ::getpwuid(::geteuid());
        owner = entry ? entry->pw_name : "";
    }
    return Cluster { dir, owner };
}

const Cluster& cluster()
{
    static const Cluster instance = *running_cluster();
    return instance;
}

Aliases::Aliases(const std::string& lines)
{
    if (const char* old = std::getenv("TVX_ALIASES"))
        m_old = old;
    std::ofstream(m_dir / "aliases") << lines;
    ::setenv("TVX_ALIASES", (m_dir / "aliases").c_str(), 1);
}

Aliases::~Aliases()
{
    ::setenv("TVX_ALIASES", m_old.c_str(), 1);
}

Outcome run_program(const std::vector<std::string>& command, const std::vector<std::string>& environment)
{
    // Words are wrapped in single quotes for the shell, so none may contain one.
    std::string line;
    for (const auto& variable : environment)
        line += "'" + variable + "' ";
    for (const auto& part : command)
        line += "'" + part + "' ";
    FILE* pipe = ::popen(("env " + line + "2>&1").c_str(), "r");
    Outcome outcome;
    if (!pipe)
        return outcome;
    char buffer[4096];
    std::size_t read = 0;
    while ((read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        outcome.output.append(buffer, read);
    int status = ::pclose(pipe);
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

void OwnDatabase::SetUp()
{
    unsigned char bytes[12];
    randombytes_buf(bytes, sizeof bytes);
    for (auto byte : bytes)
        password += fmt::format("{:02x}", byte);
    ASSERT_TRUE(cluster().run_sql("postgres",
        fmt::format(
            "SET client_min_messages = warning; DROP DATABASE IF EXISTS {0} WITH (FORCE); DROP ROLE IF EXISTS {0};"
            "CREATE ROLE {0} LOGIN PASSWORD '{1}'; CREATE DATABASE {0} OWNER {0};",
            kName, password)));
}

void OwnDatabase::TearDown()
{
    cluster().run_sql(
        "postgres", fmt::format("DROP DATABASE IF EXISTS {0} WITH (FORCE); DROP ROLE IF EXISTS {0};", kName));
}

vyn::Ref<vyn::Dispatch> OwnDatabase::open()
{
    return client::Session(vyn::make<server::Session>()).open_database(u"own", vyn::from_utf8("TVX_OWN/" + password));
}

std::string rows_of(const Ref<Dispatch>& database, std::u16string_view sql, const std::vector<String>& binds)
{
    return vyn::test::rows_of(database, sql, std::vector<Variant>(binds.begin(), binds.end()));
}

std::vector<String> column_of(const Ref<Dispatch>& database, std::u16string_view sql, const std::vector<String>& binds)
{
    std::vector<String> values;
    std::string text = rows_of(database, sql, binds);
    std::size_t start = 0;
    for (auto end = text.find("|\n"); end != std::string::npos; start = end + 2, end = text.find("|\n", start))
        values.push_back(vyn::from_utf8(text.substr(start, end - start)));
    return values;
}

}
