// The control's own cost beside the catalog's: expanding a user with 10,000 tables and a table
// with 1,000 columns and 1,000 constraint rows through the control, against the same queries
// read through the server's automation objects alone; a click while every table of a user of
// 10,000 tables is ticked one by one, against the same for a user of 100 tables; and every
// output method over a tree of 32,000 nodes, called by dispatch, against one plain pass over the
// nodes. Each pair runs interleaved; prints "ratio <name> <measured> <goal> spread <percent>".

#include "BenchSite.h"
#include "RatioReporter.h"
#include "TopLevelNode.h"

#include "Session.h"
#include "control/TypeLibrary.h"
#include "control/VynTreeView.h"
#include "tarvex/CatalogQueries.h"
#include "tarvex/Client.h"
#include "tarvex/engine/Catalog.h"
#include "tarvex/engine/Connection.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

using namespace vyn;
using tarvex::catalog::kColumnsQuery;
using tarvex::catalog::kConstraintsQuery;
using tarvex::catalog::kTablesQuery;
using vyntree::VynTreeView;
using widgets::Node;

constexpr int kTables = 10000;
constexpr int kWideColumns = 1000;
constexpr int kGridTables = 8000;
constexpr int kGridColumns = 3;
constexpr int kTickedTables = 100;
constexpr int kSmallTables = 100;
// The rounds of one run of the ticking pair.
constexpr int kTickRounds = 20;

std::string small_tables(int count)
{
    std::string sql;
    for (int i = 1; i <= count; ++i)
        sql += fmt::format("CREATE TABLE T{:05}(ID INTEGER PRIMARY KEY, NAME TEXT);\n", i);
    return sql;
}

// BENCH owns 10,000 small tables and WIDE, whose every column is covered by one constraint: the
// primary key, then foreign keys and checks in turn. SMALL owns 100 of the small tables. GRID
// owns 8,000 tables of three columns, which fill a tree to 32,000 nodes.
std::string bench_schema()
{
    std::string sql = small_tables(kTables);
    sql += "CREATE TABLE WIDE(C0001 INTEGER PRIMARY KEY";
    for (int i = 2; i <= kWideColumns; ++i)
        sql += i % 2 ? fmt::format(", C{:04} INTEGER REFERENCES T00001(ID)", i)
                     : fmt::format(", C{:04} INTEGER CHECK (C{:04} >= 0)", i, i);
    return sql + ");\n";
}

std::string grid_schema()
{
    std::string sql;
    for (int i = 1; i <= kGridTables; ++i)
        sql += fmt::format("CREATE TABLE G{:04}(A INTEGER, B INTEGER, C INTEGER);\n", i);
    return sql;
}

// A user's tables ticked one by one on a control of their own. The clicks go on from round to
// round: a pass ticks the first `tables` of them, and the next pass starts on a fresh tree.
struct Ticks {
    StringView user;
    int tables = 0;
    Ref<VynTreeView> control = make<VynTreeView>();
    Ref<Node> next;
    int clicks = 0;
};

class Fixture {
public:
    Fixture()
    {
        auto folder = m_dir / "db";
        std::filesystem::remove_all(m_dir);
        tarvex::engine::Catalog::create(folder, "bench");
        tarvex::engine::Catalog catalog(folder);
        catalog.add_user("BENCH", "bench");
        catalog.add_user("GRID", "grid");
        catalog.add_user("SMALL", "small");
        tarvex::engine::Connection::open_as(folder, "BENCH")->run_script(bench_schema(), {});
        tarvex::engine::Connection::open_as(folder, "SMALL")->run_script(small_tables(kSmallTables), {});
        tarvex::engine::Connection::open_as(folder, "GRID")->run_script(grid_schema(), {});
        std::ofstream(m_dir / "aliases") << "bench = " << folder.string() << "\n";
        ::setenv("TVX_ALIASES", (m_dir / "aliases").c_str(), 1);
        database = make<tarvex::server::Session>()
                       ->call("OpenDatabase", Variant(u"bench"), Variant(u"BENCH/bench"), Variant(std::int32_t { 0 }))
                       .to_object();
        for (auto* control : { browser.get(), full.get(), large_ticks.control.get(), small_ticks.control.get() }) {
            control->set_site(&site);
            control->init_new();
        }
    }
    ~Fixture() { std::filesystem::remove_all(m_dir); }

    // A fresh tree: the root and the user nodes, none of them open.
    void reconnect(VynTreeView& control) { control.PassConnection(database, u"NOBODY"); }
    static Node& user(VynTreeView& control, StringView name)
    {
        return bench::top_level_node(control.tree_view(), name);
    }

    std::filesystem::path m_dir = std::filesystem::temp_directory_path() / fmt::format("vyntree-bench-{}", ::getpid());
    Ref<Dispatch> database;
    vyn::bench::BenchSite site;
    // The control the expansions are measured on, and the one holding the full tree.
    Ref<VynTreeView> browser = make<VynTreeView>();
    Ref<VynTreeView> full = make<VynTreeView>();
    // The controls whose tables are ticked, one for each user.
    Ticks large_ticks { u"BENCH", kTables };
    Ticks small_ticks { u"SMALL", kSmallTables };
};

Fixture& fixture()
{
    static Fixture instance;
    return instance;
}

void read_column(const tarvex::client::Dynaset& rows, std::string_view field, benchmark::State& state)
{
    auto count = rows.short_record_count();
    auto value = rows.field(field);
    for (std::int16_t row = 0; row < count; ++row) {
        benchmark::DoNotOptimize(value.value().to_string());
        rows.move_next();
    }
    state.counters["rows"] = count;
}

void expand_user_control(benchmark::State& state)
{
    auto& f = fixture();
    for (auto _ : state) {
        state.PauseTiming();
        f.reconnect(*f.browser);
        auto& user = Fixture::user(*f.browser, u"BENCH");
        state.ResumeTiming();
        f.browser->tree_view().user_expand(user);
    }
}

void expand_user_automation(benchmark::State& state)
{
    tarvex::client::Database database(fixture().database);
    for (auto _ : state)
        read_column(database.create_dynaset(kTablesQuery, Variant(u"BENCH")), "TABLE_NAME", state);
}

void expand_table_control(benchmark::State& state)
{
    auto& f = fixture();
    auto& tree = f.browser->tree_view();
    for (auto _ : state) {
        state.PauseTiming();
        f.reconnect(*f.browser);
        tree.user_expand(Fixture::user(*f.browser, u"BENCH"));
        // WIDE is the last table loaded, followed by its placeholder.
        auto wide = tree.nodes().item(static_cast<std::int16_t>(tree.nodes().count() - 1));
        state.ResumeTiming();
        tree.user_expand(*wide);
    }
}

void expand_table_automation(benchmark::State& state)
{
    tarvex::client::Database database(fixture().database);
    for (auto _ : state) {
        auto constraints = database.create_dynaset(
            kConstraintsQuery, Variant(u"WIDE"), Variant(u"WIDE"), Variant(u"BENCH"), Variant(u"BENCH"));
        auto count = constraints.short_record_count();
        auto column = constraints.field("COLUMN_NAME");
        auto type = constraints.field("CONSTRAINT_TYPE");
        constraints.move_first();
        for (std::int16_t row = 0; row < count; ++row) {
            benchmark::DoNotOptimize(column.value().to_string());
            benchmark::DoNotOptimize(type.value().to_string());
            constraints.move_next();
        }
        read_column(database.create_dynaset(kColumnsQuery, Variant(u"WIDE"), Variant(u"BENCH")), "COLUMN_NAME", state);
    }
}

// The full tree of the output benchmarks: GRID's tables all loaded, every 80th ticked.
void fill_tree()
{
    auto& f = fixture();
    auto& tree = f.full->tree_view();
    f.reconnect(*f.full);
    auto& grid = Fixture::user(*f.full, u"GRID");
    tree.user_expand(grid);
    int ticked = 0;
    for (auto table = grid.child(); table; table = table->next()) {
        tree.user_expand(*table);
        if (ticked < kTickedTables && table->index() % 80 == 0 && ++ticked)
            tree.user_click(*table);
    }
}

// Every table of the large user read once outside the clock, as the small user's are within its
// first pass: the ticking pair then weighs clicks on tables the dictionary has read on both sides.
void read_every_large_table()
{
    auto& f = fixture();
    auto& tree = f.browser->tree_view();
    f.reconnect(*f.browser);
    auto& user = Fixture::user(*f.browser, u"BENCH");
    tree.user_expand(user);
    for (auto table = user.child(); table; table = table->next())
        tree.user_expand(*table);
}

// One click an iteration on the next table of `ticks`; a new pass builds its tree outside the
// clock, with the user open.
void tick_tables(benchmark::State& state, Ticks& ticks)
{
    auto& f = fixture();
    auto& tree = ticks.control->tree_view();
    for (auto _ : state) {
        if (ticks.clicks++ % ticks.tables == 0) {
            state.PauseTiming();
            f.reconnect(*ticks.control);
            auto& user = Fixture::user(*ticks.control, ticks.user);
            tree.user_expand(user);
            ticks.next = user.child();
            state.ResumeTiming();
        }
        tree.user_click(*ticks.next);
        ticks.next = ticks.next->next();
    }
}

void plain_pass(benchmark::State& state)
{
    const auto& nodes = fixture().full->tree_view().nodes();
    for (auto _ : state) {
        std::size_t length = 0;
        for (int index = 1; index <= nodes.count(); ++index) {
            auto node = nodes.item(static_cast<std::int16_t>(index));
            length += node->image_key().size() + node->text().size();
        }
        benchmark::DoNotOptimize(length);
    }
    state.counters["nodes"] = nodes.count();
}

struct OutputMethod {
    const char* name;
    DispId id;
    bool takes_delim;
    double goal;
};

constexpr OutputMethod kOutputMethods[] = {
    { "GetSelectedColumns", vyntree::dispid::GetSelectedColumns, true, 1.5 },
    { "GetSelectedTables", vyntree::dispid::GetSelectedTables, true, 1.5 },
    { "GetSelectedTablesColumns", vyntree::dispid::GetSelectedTablesColumns, true, 1.5 },
    { "GetSelectedPackage", vyntree::dispid::GetSelectedPackage, false, 1.5 },
    { "GetSelectedStoredProcedure", vyntree::dispid::GetSelectedStoredProcedure, false, 1.5 },
    { "GetSelectStatement", vyntree::dispid::GetSelectStatement, false, 1.5 },
    { "GetSQLStatement", vyntree::dispid::GetSQLStatement, false, 4.0 },
    { "GetInOut", vyntree::dispid::GetInOut, false, 1.5 },
};

void output_method(benchmark::State& state, const OutputMethod& method)
{
    auto& control = *fixture().full;
    for (auto _ : state) {
        std::vector<Variant> args;
        if (method.takes_delim)
            args.emplace_back(u".");
        benchmark::DoNotOptimize(control.invoke(method.id, InvokeKind::Method, args));
    }
}

std::string baseline_of(const OutputMethod& method)
{
    return fmt::format("plain_pass_beside_{}", method.name);
}

void register_pairs()
{
    using Reporter = vyn::bench::RatioReporter;
    auto expansions = [](benchmark::internal::Benchmark* pair) { pair->Unit(benchmark::kMillisecond)->Iterations(7); };
    Reporter::interleave(
        "expand_user_control", expand_user_control, "expand_user_automation", expand_user_automation, expansions);
    Reporter::interleave(
        "expand_table_control", expand_table_control, "expand_table_automation", expand_table_automation, expansions);
    // The rounds of a run tick every table of the large user once, a slice a round; the small
    // user's tables are ticked as often as it takes to click as many times.
    Reporter::interleave(
        "tick_10000_tables", [](benchmark::State& state) { tick_tables(state, fixture().large_ticks); },
        "tick_100_tables", [](benchmark::State& state) { tick_tables(state, fixture().small_ticks); },
        [](benchmark::internal::Benchmark* pair) {
            pair->Unit(benchmark::kMicrosecond)->Iterations(kTables / kTickRounds);
        },
        kTickRounds);
    for (const auto& method : kOutputMethods) {
        Reporter::interleave(
            method.name, [&method](benchmark::State& state) { output_method(state, method); }, baseline_of(method),
            plain_pass,
            [](benchmark::internal::Benchmark* pair) { pair->Unit(benchmark::kMicrosecond)->MinTime(0.05); });
    }
}

}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    fill_tree();
    read_every_large_table();
    register_pairs();
    vyn::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The control's own cost is small beside the catalog's.
    reporter.median_ratio("vyntree_expand_user_10000_tables", "expand_user_control", "expand_user_automation", 1.3);
    reporter.median_ratio("vyntree_expand_table_1000_columns", "expand_table_control", "expand_table_automation", 1.3);
    // A click costs about the same however many tables the tree already holds.
    reporter.median_ratio("vyntree_tick_10000_tables_linear", "tick_10000_tables", "tick_100_tables", 1.5);
    for (const auto& method : kOutputMethods)
        reporter.median_ratio(
            fmt::format("vyntree_{}_32000_nodes", method.name), method.name, baseline_of(method), method.goal);
    benchmark::Shutdown();
}
