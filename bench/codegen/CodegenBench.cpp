// GetSPCode on a package of 2,000 procedures, all ticked, against twenty GetSPCode calls on a
// package of 100: the generator's cost must grow with the number of procedures, not with its
// square. Each call starts from a fresh connection, so that it looks the package up itself.
// Prints "ratio <name> <measured> <goal>".

#include "RatioReporter.h"
#include "TopLevelNode.h"

#include "Session.h"
#include "control/VynTreeView.h"
#include "tarvex/engine/Catalog.h"
#include "vyn/framework/Container.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

using namespace vyn;
using vyntree::VynTreeView;

// Builds an embedded database with two packages in a temporary folder, connects a tree-view
// control to it and times the control's GetSPCode. The process has one Fixture, made on the first
// call of fixture(), and both benchmarks share its database and control. Before a timed call,
// tick() passes the connection to the control anew and clicks the package's node while the clock
// is stopped. main registers the two sides as an interleaved pair and asks the reporter for the
// median ratio after the run.
constexpr int kBigPackage = 2000;
constexpr int kSmallPackage = 100;
// 2,000 / 100 = 20 calls, so both sides generate 2,000 procedures. Linear cost gives a ratio near
// 1; quadratic cost would give 2,000 * 2,000 / (20 * 100 * 100) = 20, far above the goal of 1.5.
constexpr int kSmallCalls = kBigPackage / kSmallPackage;

std::string package_text(std::string_view name, int procedures)
{
    std::string text = fmt::format("CREATE OR REPLACE PACKAGE {} IS\n", name);
    for (int i = 1; i <= procedures; ++i)
        text += fmt::format("    PROCEDURE P{:04}(ID IN NUMBER, NAME IN OUT VARCHAR2, TOTAL OUT NUMBER);\n", i);
    return text + fmt::format("END {};\n", name);
}

// A database whose user BENCH owns the packages BIG and SMALL.
void create_database(const std::filesystem::path& folder)
{
    tarvex::engine::Catalog::create(folder, "bench");
    tarvex::engine::Catalog catalog(folder);
    catalog.add_user("BENCH", "bench");
    for (auto [name, procedures] : { std::pair { "BIG", kBigPackage }, std::pair { "SMALL", kSmallPackage } })
        catalog.load_package("BENCH", package_text(name, procedures));
}

class Fixture {
public:
    Fixture()
    {
        auto folder = m_dir / "db";
        std::filesystem::remove_all(m_dir);
        create_database(folder);
        auto aliases = m_dir / "aliases";
        // The temporary stream closes at the end of this statement, so the alias is on disk before
        // OpenDatabase is called.
        std::ofstream(aliases) << "bench = " << folder.string() << "\n";
        ::setenv("TVX_ALIASES", aliases.c_str(), 1);
        auto session = make<tarvex::server::Session>();
        database
            = session->call("OpenDatabase", Variant(u"bench"), Variant(u"BENCH/bench"), Variant(std::int32_t { 0 }))
                  .to_object();
        control->set_site(&site);
        control->init_new();
        control->put_StoredProcedure(true);
    }
    ~Fixture()
    {
        // site is declared after control and so is destroyed before it; detaching here keeps the
        // control from outliving a site it still refers to.
        control->set_site(nullptr);
        std::filesystem::remove_all(m_dir);
    }

    // A fresh connection with every procedure of the package ticked.
    void tick(StringView package)
    {
        control->PassConnectionForSP(database, u"BENCH");
        auto& tree = control->tree_view();
        tree.user_click(bench::top_level_node(tree, package));
    }

    std::filesystem::path m_dir = std::filesystem::temp_directory_path() / fmt::format("codegen-bench-{}", ::getpid());
    Ref<Dispatch> database;
    Container container;
    Ref<VynTreeView> control = make<VynTreeView>();
    Site site { container, "VynTreeControl.VynTreeView", control, *control };
};

Fixture& fixture()
{
    static Fixture instance;
    return instance;
}

void sp_code(benchmark::State& state, StringView package, int calls)
{
    // The first call builds the databases here, before the timed loop starts.
    auto& f = fixture();
    for (auto _ : state) {
        for (int call = 0; call < calls; ++call) {
            state.PauseTiming();
            f.tick(package);
            state.ResumeTiming();
            benchmark::DoNotOptimize(f.control->GetSPCode(false, false));
        }
    }
}

}

int main(int argc, char** argv)
{
    using vyn::bench::RatioReporter;
    benchmark::Initialize(&argc, argv);
    RatioReporter::interleave(
        "sp_code_big_package", [](benchmark::State& state) { sp_code(state, u"BIG", 1); },
        "sp_code_small_package_20_times", [](benchmark::State& state) { sp_code(state, u"SMALL", kSmallCalls); },
        [](benchmark::internal::Benchmark* b) { b->Unit(benchmark::kMillisecond)->Iterations(1); });
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.median_ratio(
        "codegen_GetSPCode_2000_procedures", "sp_code_big_package", "sp_code_small_package_20_times", 1.5);
    benchmark::Shutdown();
}
