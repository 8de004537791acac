// Finding a table by part of its name in the studio, on a database of 100,000 tables (nine users
// of 11,112 tables each, as many as the embedded backend lets hold tables), against the floor of
// that search: SQLite's C API scanning a table of every table's and column's name, round by round.
// The first search, which opens the pane's connection and reads the dictionary, is timed apart.
// Prints "ratio studio_find_in_100000_tables <measured> <goal> spread <percent>".
#include "RatioReporter.h"
#include "SchemaScripts.h"

#include "vyn/studio/StudioWindow.h"

#include "tarvex/engine/Catalog.h"
#include "tarvex/engine/Connection.h"
#include "vyn/studio/FindPane.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QTest>

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <sqlite3.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

namespace {

constexpr int kUsers = 9;
constexpr int kTablesEach = 11112;
// The last table of the last user: the search reads the whole dictionary before it is sure.
constexpr const char* kSought = "T11112";

class Fixture {
public:
    Fixture()
    {
        std::filesystem::remove_all(m_dir);
        tarvex::engine::Catalog::create(folder(), "bench");
        tarvex::engine::Catalog catalog(folder());
        for (int user = 1; user <= kUsers; ++user) {
            auto name = fmt::format("OWNER{}", user);
            catalog.add_user(name, "owner");
            tarvex::engine::Connection::open_as(folder(), name)
                ->run_script(vyn::bench::many_tables_script(kTablesEach), {});
        }
        for (const auto& user : catalog.users())
            if (!user.tables.empty())
                m_schema_files.push_back(folder() / "schemas" / fmt::format("{}.db", user.id));
        std::ofstream(m_dir / "aliases") << "bench = " << folder().string() << "\n";
        ::setenv("TVX_ALIASES", (m_dir / "aliases").c_str(), 1);
    }
    ~Fixture() { std::filesystem::remove_all(m_dir); }
    Fixture(const Fixture&) = delete;
    Fixture& operator=(const Fixture&) = delete;

    std::filesystem::path folder() const { return m_dir / "db"; }
    const std::vector<std::filesystem::path>& schema_files() const { return m_schema_files; }

private:
    std::filesystem::path m_dir = std::filesystem::temp_directory_path() / fmt::format("vyn-find-{}", ::getpid());
    std::vector<std::filesystem::path> m_schema_files;
};

Fixture* g_fixture = nullptr;
vyn::studio::StudioWindow* g_window = nullptr;

void studio_find(benchmark::State& state)
{
    auto& pane = g_window->find_pane();
    for (auto _ : state) {
        pane.find(QString::fromLatin1(kSought));
        if (!QTest::qWaitFor([&] { return !pane.busy(); }, 600000) || pane.matches().count() != kUsers) {
            state.SkipWithError(
                qPrintable(QStringLiteral("found %1: %2").arg(pane.matches().count()).arg(pane.note())));
            return;
        }
    }
}

// Every table's and column's name of the schema files, in one table of an in-memory database.
sqlite3* names_database()
{
    sqlite3* names = nullptr;
    sqlite3_open(":memory:", &names);
    sqlite3_exec(names, "CREATE TABLE names(owner TEXT, table_name TEXT, column_name TEXT)", nullptr, nullptr, nullptr);
    int owner = 0;
    for (const auto& file : g_fixture->schema_files()) {
        auto attach
            = fmt::format("ATTACH '{}' AS s; INSERT INTO names SELECT 'OWNER{}', m.name, c.name FROM "
                          "s.sqlite_schema m, pragma_table_info(m.name, 's') c WHERE m.type = 'table'; DETACH s",
                file.string(), ++owner);
        sqlite3_exec(names, attach.c_str(), nullptr, nullptr, nullptr);
    }
    return names;
}

sqlite3* g_names = nullptr;

void sqlite_find(benchmark::State& state)
{
    constexpr const char* search
        = "SELECT DISTINCT owner, table_name, '' FROM names WHERE upper(table_name) LIKE ?1 "
          "UNION ALL SELECT owner, table_name, column_name FROM names WHERE upper(column_name) LIKE ?1";
    for (auto _ : state) {
        int found = 0;
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(g_names, search, -1, &stmt, nullptr);
        sqlite3_bind_text(stmt, 1, "%T11112%", -1, SQLITE_STATIC);
        while (sqlite3_step(stmt) == SQLITE_ROW)
            ++found;
        sqlite3_finalize(stmt);
        if (found != kUsers)
            state.SkipWithError("the C API search found another number of tables");
    }
}

}

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Fixture fixture;
    g_fixture = &fixture;
    {
        vyn::studio::StudioWindow window;
        window.set_message_sink([](const QString&) {});
        window.set_connection(QStringLiteral("bench"), QStringLiteral("OWNER1"), QStringLiteral("owner"));
        window.show();
        window.connect_control();
        if (!window.connected()) {
            std::fprintf(stderr, "cannot connect: %s\n", qPrintable(window.status()));
            return 1;
        }
        g_window = &window;
        g_names = names_database();
        QElapsedTimer first;
        first.start();
        window.find_pane().find(QString::fromLatin1(kSought));
        if (!QTest::qWaitFor([&] { return !window.find_pane().busy(); }, 600000))
            return 1;
        std::printf("the first search, opening the pane's connection and reading the dictionary: %lld ms\n",
            static_cast<long long>(first.elapsed()));
        using Reporter = vyn::bench::RatioReporter;
        auto in_ms = [](benchmark::internal::Benchmark* pair) { pair->Unit(benchmark::kMillisecond)->Iterations(1); };
        Reporter::interleave("studio_find", studio_find, "sqlite_find", sqlite_find, in_ms);
        Reporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        // Finding any table of 100,000 costs the studio at most three times the bare search.
        reporter.median_ratio("studio_find_in_100000_tables", "studio_find", "sqlite_find", 3.0);
        g_window = nullptr;
        sqlite3_close(g_names);
    }
    benchmark::Shutdown();
}
