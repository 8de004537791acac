// What a user waits for on a database opened just now. ConnectToTarvex and the first expansion of
// a user of 10,000 tables, against SQLite's C API opening that schema file and listing its tables;
// ConnectToTarvex on a database whose other users hold 100,000 tables, against ConnectToTarvex on
// a database of that one user; and the first expansion of a table of 1,000 columns with
// primary-key, foreign-key and check constraints, against the C API reading that table's columns,
// foreign keys and CREATE text. Each pair runs interleaved in rounds; the median of the rounds'
// ratios is printed as "ratio <name> <measured> <goal> spread <percent>".
//
// The users who log in here have password hashes of libsodium's least cost: the interactive cost
// of a real login (some 50 ms) is the same whatever the database holds, and would hide what these
// comparisons are about.

#include "BenchSite.h"
#include "RatioReporter.h"
#include "SchemaScripts.h"

#include "Session.h"
#include "control/VynTreeView.h"
#include "tarvex/engine/Catalog.h"
#include "tarvex/engine/Connection.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <sodium.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

using namespace vyn;
using vyntree::VynTreeView;
using widgets::Node;

constexpr int kTables = 10000;
constexpr int kCrowdingUsers = 10;
constexpr int kWideColumns = 1000;

std::filesystem::path schema_file(const std::filesystem::path& folder, std::int64_t user_id)
{
    return folder / "schemas" / fmt::format("{}.db", user_id);
}

// Gives `user` the password `password` under a hash of the least cost.
void cheap_password(const std::filesystem::path& folder, const char* user, const char* password)
{
    char hash[crypto_pwhash_STRBYTES] {};
    if (sodium_init() < 0
        || crypto_pwhash_str(hash, password, std::char_traits<char>::length(password), crypto_pwhash_OPSLIMIT_MIN,
               crypto_pwhash_MEMLIMIT_MIN)
            != 0)
        std::abort();
    sqlite3* db = nullptr;
    sqlite3_stmt* stmt = nullptr;
    sqlite3_open((folder / "catalog.db").c_str(), &db);
    sqlite3_prepare_v2(db, "UPDATE users SET password_hash = ?1 WHERE name = ?2", -1, &stmt, nullptr);
    sqlite3_bind_text(stmt, 1, hash, -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(stmt, 2, user, -1, SQLITE_STATIC);
    if (sqlite3_step(stmt) != SQLITE_DONE)
        std::abort();
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}

// "bench": MANY owns 10,000 small tables; WIDEST owns WIDE and the table its foreign keys
// reference. "crowded": NOBODY, who owns nothing, and ten users who own 10,000 tables each (copies
// of MANY's file). "alone": NOBODY only.
class Fixture {
public:
    Fixture()
    {
        std::filesystem::remove_all(m_dir);
        make_bench();
        make_crowded();
        tarvex::engine::Catalog::create(folder("alone"), "bench");
        tarvex::engine::Catalog(folder("alone")).add_user("NOBODY", "nobody");
        cheap_password(folder("alone"), "NOBODY", "nobody");
        std::ofstream aliases(m_dir / "aliases");
        for (const char* name : { "bench", "crowded", "alone" })
            aliases << name << " = " << folder(name).string() << "\n";
        aliases.close();
        ::setenv("TVX_ALIASES", (m_dir / "aliases").c_str(), 1);
    }
    ~Fixture() { std::filesystem::remove_all(m_dir); }

    std::filesystem::path folder(const char* alias = "bench") const { return m_dir / alias; }
    // The schema file of the n-th user (SYSTEM first) of "bench".
    const std::filesystem::path& schema_file(std::size_t user) const { return m_schema_files.at(user); }

private:
    void make_bench()
    {
        tarvex::engine::Catalog::create(folder(), "bench");
        tarvex::engine::Catalog catalog(folder());
        catalog.add_user("MANY", "many");
        catalog.add_user("WIDEST", "widest");
        tarvex::engine::Connection::open_as(folder(), "MANY")->run_script(vyn::bench::many_tables_script(kTables), {});
        tarvex::engine::Connection::open_as(folder(), "WIDEST")
            ->run_script(
                "CREATE TABLE REF(ID INTEGER PRIMARY KEY);\n" + vyn::bench::wide_table_script(kWideColumns, "REF(ID)"),
                {});
        for (const auto& user : catalog.users())
            m_schema_files.push_back(::schema_file(folder(), user.id));
        cheap_password(folder(), "MANY", "many");
        cheap_password(folder(), "WIDEST", "widest");
    }

    void make_crowded()
    {
        tarvex::engine::Catalog::create(folder("crowded"), "bench");
        tarvex::engine::Catalog catalog(folder("crowded"));
        catalog.add_user("NOBODY", "nobody");
        for (int i = 1; i <= kCrowdingUsers; ++i)
            catalog.add_user(fmt::format("OWNER{}", i), "owner");
        for (const auto& user : catalog.users()) {
            if (user.name.starts_with("OWNER"))
                std::filesystem::copy_file(schema_file(1), ::schema_file(folder("crowded"), user.id));
        }
        cheap_password(folder("crowded"), "NOBODY", "nobody");
    }

    std::filesystem::path m_dir = std::filesystem::temp_directory_path() / fmt::format("vyntree-cold-{}", ::getpid());
    std::vector<std::filesystem::path> m_schema_files;
};

// A control on a database opened just now, showing the users, none of them open.
class FreshControl {
public:
    explicit FreshControl(const char16_t* login)
    {
        auto database = make<tarvex::server::Session>()
                            ->call("OpenDatabase", Variant(u"bench"), Variant(login), Variant(std::int32_t { 0 }))
                            .to_object();
        m_control->set_site(&m_site);
        m_control->init_new();
        m_control->PassConnection(database, u"NOBODY");
    }
    // A control that is yet to connect with ConnectToTarvex.
    FreshControl(const char16_t* alias, const char16_t* user, const char16_t* password)
    {
        m_control->set_site(&m_site);
        m_control->init_new();
        m_control->put_DatabaseAlias(alias);
        m_control->put_username(user);
        m_control->put_Password(password);
    }

    void connect()
    {
        if (!m_control->ConnectToTarvex().is_empty())
            std::abort();
    }

    widgets::TreeView& tree() { return m_control->tree_view(); }
    Node& child(Node& parent, StringView name)
    {
        for (auto node = parent.child(); node; node = node->next()) {
            if (node->text() == name)
                return *node;
        }
        std::abort();
    }
    Node& user(StringView name) { return child(*tree().nodes().item(1), name); }

private:
    vyn::bench::BenchSite m_site;
    Ref<VynTreeView> m_control = make<VynTreeView>();
};

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

Fixture& fixture()
{
    static Fixture instance;
    return instance;
}

std::size_t read_all(sqlite3* db, const char* sql)
{
    sqlite3_stmt* stmt = nullptr;
    std::size_t bytes = 0;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK) {
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                benchmark::DoNotOptimize(sqlite3_column_text(stmt, i));
                bytes += static_cast<std::size_t>(sqlite3_column_bytes(stmt, i));
            }
        }
    }
    sqlite3_finalize(stmt);
    return bytes;
}

sqlite3* open_read_only(const std::filesystem::path& file)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    return db;
}

// ConnectToTarvex as MANY, then MANY's tables.
void connect_expand_user(benchmark::State& state)
{
    for (auto _ : state) {
        FreshControl control(u"bench", u"MANY", u"many");
        auto start = Clock::now();
        control.connect();
        auto& user = control.user(u"MANY");
        control.tree().user_expand(user);
        state.SetIterationTime(seconds_since(start));
        if (user.children() != kTables)
            state.SkipWithError("the tables did not load");
    }
}

template<const char16_t* Alias>
void connect_nobody(benchmark::State& state)
{
    for (auto _ : state) {
        FreshControl control(Alias, u"NOBODY", u"nobody");
        auto start = Clock::now();
        control.connect();
        state.SetIterationTime(seconds_since(start));
    }
}

constexpr char16_t kCrowded[] = u"crowded";
constexpr char16_t kAlone[] = u"alone";

// Opens MANY's schema file and lists its tables.
void cold_list_tables_c_api(benchmark::State& state)
{
    for (auto _ : state) {
        auto start = Clock::now();
        auto* db = open_read_only(fixture().schema_file(1));
        auto bytes = read_all(db, "SELECT name FROM sqlite_schema WHERE type = 'table' ORDER BY rowid");
        sqlite3_close_v2(db);
        state.SetIterationTime(seconds_since(start));
        if (bytes == 0)
            state.SkipWithError("no tables read");
    }
}

void cold_expand_table(benchmark::State& state)
{
    for (auto _ : state) {
        FreshControl control(u"WIDEST/widest");
        auto& user = control.user(u"WIDEST");
        control.tree().user_expand(user);
        auto& wide = control.child(user, u"WIDE");
        auto start = Clock::now();
        control.tree().user_expand(wide);
        state.SetIterationTime(seconds_since(start));
        if (wide.children() != kWideColumns)
            state.SkipWithError("the columns did not load");
    }
}

// Reads WIDE's columns, foreign keys and CREATE text on a connection opened just before.
void cold_read_table_c_api(benchmark::State& state)
{
    for (auto _ : state) {
        auto* db = open_read_only(fixture().schema_file(2));
        auto start = Clock::now();
        auto bytes = read_all(db, "SELECT name, type, pk FROM pragma_table_info('WIDE')");
        bytes += read_all(db, "SELECT id, \"from\" FROM pragma_foreign_key_list('WIDE')");
        bytes += read_all(db, "SELECT sql FROM sqlite_schema WHERE name = 'WIDE'");
        state.SetIterationTime(seconds_since(start));
        sqlite3_close_v2(db);
        if (bytes == 0)
            state.SkipWithError("nothing read");
    }
}

}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    fixture();
    auto settings = [](benchmark::internal::Benchmark* registered) {
        registered->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
    };
    using vyn::bench::RatioReporter;
    RatioReporter::interleave(
        "connect_expand_user", connect_expand_user, "cold_list_tables_c_api", cold_list_tables_c_api, settings);
    RatioReporter::interleave(
        "connect_among_100000_tables", connect_nobody<kCrowded>, "connect_alone", connect_nobody<kAlone>, settings);
    RatioReporter::interleave(
        "cold_expand_table", cold_expand_table, "cold_read_table_c_api", cold_read_table_c_api, settings);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Connecting and the first expansion cost little more than SQLite's own reading of that schema.
    reporter.median_ratio(
        "vyntree_connect_expand_user_10000_tables", "connect_expand_user", "cold_list_tables_c_api", 1.5);
    // Connecting reads no other user's schema.
    reporter.median_ratio("vyntree_connect_among_100000_tables", "connect_among_100000_tables", "connect_alone", 1.5);
    reporter.median_ratio("vyntree_cold_expand_table_1000_columns", "cold_expand_table", "cold_read_table_c_api", 2.0);
    benchmark::Shutdown();
}
