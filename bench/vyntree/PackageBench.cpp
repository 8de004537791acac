// Stored-procedure mode on the embedded backend: opening a package of 2,000 and of 10,000
// routines through the control, against reading the package's source lines on the same
// connection through SQLite's C API. Each pair runs interleaved; prints
// "ratio <name> <measured> <goal> spread <percent>". First of all, the host's memory after the
// tenth session that opens the larger package against after the first.

#include "BenchSite.h"
#include "Database.h"
#include "EmbeddedBackend.h"
#include "RatioReporter.h"
#include "ResidentMemory.h"
#include "Session.h"
#include "TopLevelNode.h"
#include "control/VynTreeView.h"
#include "tarvex/engine/Catalog.h"
#include "vyn/framework/Container.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

using namespace vyn;
using vyntree::VynTreeView;
using widgets::Node;

std::string package_text(int routines)
{
    std::string text = fmt::format("CREATE OR REPLACE PACKAGE P{} IS\n", routines);
    for (int i = 1; i <= routines; ++i)
        text += fmt::format("    PROCEDURE R{:05}(ID IN NUMBER, NAME IN OUT VARCHAR2, TOTAL OUT NUMBER);\n", i);
    return text + fmt::format("END P{};\n", routines);
}

class Fixture {
public:
    Fixture()
    {
        std::filesystem::remove_all(m_dir);
        auto folder = m_dir / "db";
        tarvex::engine::Catalog::create(folder, "bench");
        tarvex::engine::Catalog catalog(folder);
        catalog.add_user("BENCH", "bench");
        for (int routines : { 2000, 10000 })
            catalog.load_package("BENCH", package_text(routines));
        std::ofstream(m_dir / "aliases") << "bench = " << folder.string() << "\n";
        ::setenv("TVX_ALIASES", (m_dir / "aliases").c_str(), 1);
        database = open_database();
        auto& backend = static_cast<tarvex::server::Database&>(*database).backend();
        handle = dynamic_cast<tarvex::server::EmbeddedBackend&>(backend).connection().native_handle();
        control->set_site(&site);
        control->init_new();
        control->put_StoredProcedure(true);
    }
    ~Fixture()
    {
        control->set_site(nullptr);
        std::filesystem::remove_all(m_dir);
    }

    // A fresh tree of BENCH's packages on `session`, and the node of the one named.
    Node& package_node(StringView name, const Ref<Dispatch>& session)
    {
        control->PassConnectionForSP(session, u"BENCH");
        return bench::top_level_node(control->tree_view(), name);
    }
    Node& package_node(StringView name) { return package_node(name, database); }

    Ref<Dispatch> open_database() const
    {
        auto session = make<tarvex::server::Session>();
        return session->call("OpenDatabase", Variant(u"bench"), Variant(u"BENCH/bench"), Variant(std::int32_t { 0 }))
            .to_object();
    }

    std::filesystem::path m_dir = std::filesystem::temp_directory_path() / fmt::format("package-bench-{}", ::getpid());
    Ref<Dispatch> database;
    sqlite3* handle = nullptr;
    Container container;
    Ref<VynTreeView> control = make<VynTreeView>();
    Site site { container, "VynTreeControl.VynTreeView", control, *control };
};

Fixture& fixture()
{
    static Fixture instance;
    return instance;
}

void open_package(benchmark::State& state, StringView name)
{
    auto& f = fixture();
    for (auto _ : state) {
        state.PauseTiming();
        auto& package = f.package_node(name);
        state.ResumeTiming();
        f.control->tree_view().user_expand(package);
    }
}

// One session of the host in stored-procedure mode: log in, list the packages, open P10000.
void package_session()
{
    auto& f = fixture();
    f.control->tree_view().user_expand(f.package_node(u"P10000", f.open_database()));
}

void read_source(benchmark::State& state, const char* name)
{
    auto& f = fixture();
    for (auto _ : state) {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(f.handle, "select text from all_source where type = 'PACKAGE' and name = ?1 order by line",
            -1, &stmt, nullptr);
        sqlite3_bind_text(stmt, 1, name, -1, SQLITE_STATIC);
        std::size_t bytes = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            benchmark::DoNotOptimize(sqlite3_column_text(stmt, 0));
            bytes += static_cast<std::size_t>(sqlite3_column_bytes(stmt, 0));
        }
        sqlite3_finalize(stmt);
        benchmark::DoNotOptimize(bytes);
    }
}

}

int main(int argc, char** argv)
{
    using vyn::bench::RatioReporter;
    benchmark::Initialize(&argc, argv);
    // First, while no benchmark has yet grown the process.
    vyn::bench::print_memory_after_ten_sessions("vyntree_package_memory_tenth_session", package_session, 1.05);
    auto in_ms = [](benchmark::internal::Benchmark* b) { b->Unit(benchmark::kMillisecond)->Iterations(5); };
    RatioReporter::interleave(
        "open_package_2000", [](benchmark::State& state) { open_package(state, u"P2000"); }, "source_2000",
        [](benchmark::State& state) { read_source(state, "P2000"); }, in_ms);
    RatioReporter::interleave(
        "open_package_10000", [](benchmark::State& state) { open_package(state, u"P10000"); }, "source_10000",
        [](benchmark::State& state) { read_source(state, "P10000"); }, in_ms);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.median_ratio("vyntree_open_package_2000_routines", "open_package_2000", "source_2000", 3.0);
    reporter.median_ratio("vyntree_open_package_10000_routines", "open_package_10000", "source_10000", 3.0);
    benchmark::Shutdown();
}
