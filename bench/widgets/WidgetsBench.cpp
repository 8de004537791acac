// The control scans the whole tree by position for every output call, removes a placeholder
// from a full tree on every first expansion, and a view mirrors every load. Each pair runs
// interleaved; prints "ratio <name> <measured> <goal> spread <percent>".
#include "vyn/widgets/TreeView.h"

#include "RatioReporter.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <string>

namespace {

using namespace vyn::widgets;

// A catalog of about 32,000 nodes: 100 users of 10 tables of 30 columns.
void build_catalog(TreeView& tree)
{
    Nodes& nodes = tree.nodes();
    vyn::Ref<Node> root = nodes.add({ .key = u"r", .text = u"Tarvex DB", .image = u"DB" });
    for (int user = 0; user < 100; ++user) {
        vyn::Ref<Node> user_node = nodes.add(*root, tvwChild, { .text = u"USER", .image = u"User" });
        for (int table = 0; table < 10; ++table) {
            vyn::Ref<Node> table_node = nodes.add(*user_node, tvwChild, { .text = u"TABLE", .image = u"Table" });
            for (int column = 0; column < 30; ++column)
                nodes.add(*table_node, tvwChild, { .text = u"COLUMN", .image = column % 3 ? u"Col" : u"SelCol" });
        }
    }
}

bool is_selected_column(const Node& node)
{
    return node.image_key().find(u"SelCol") != vyn::String::npos && node.text() != u"DUMNOD";
}

void scan_by_item(benchmark::State& state)
{
    TreeView tree;
    build_catalog(tree);
    for (auto _ : state) {
        int selected = 0;
        for (std::int16_t i = 1; i <= tree.nodes().count(); ++i)
            selected += is_selected_column(*tree.nodes().item(i));
        benchmark::DoNotOptimize(selected);
    }
}

// The floor: the same nodes walked in a plain vector.
void scan_plain_vector(benchmark::State& state)
{
    TreeView tree;
    build_catalog(tree);
    std::vector<Node*> plain;
    for (std::int16_t i = 1; i <= tree.nodes().count(); ++i)
        plain.push_back(tree.nodes().item(i).get());
    for (auto _ : state) {
        int selected = 0;
        for (Node* node : plain)
            selected += is_selected_column(*node);
        benchmark::DoNotOptimize(selected);
    }
}

// Removing an early node from a full tree: positions and rows close up behind it. Every
// removed node is replaced at the end, so the tree stays full.
void remove_early_node(benchmark::State& state)
{
    TreeView tree;
    Nodes& nodes = tree.nodes();
    vyn::Ref<Node> root = nodes.add({ .key = u"r" });
    while (nodes.count() < 32000)
        nodes.add(*root, tvwChild, { .text = u"DUMNOD" });
    for (auto _ : state) {
        nodes.remove(2);
        nodes.add(*root, tvwChild, { .text = u"DUMNOD" });
    }
}

struct CountingObserver : TreeViewObserver {
    int insertions = 0;
    void nodes_inserted(Node*, std::int16_t, std::int16_t count) override { insertions += count; }
};

void load_10000(TreeView& tree)
{
    Nodes& nodes = tree.nodes();
    nodes.clear();
    vyn::Ref<Node> user = nodes.add({ .text = u"HALVO", .image = u"User" });
    UpdateBatch batch(tree);
    for (int i = 0; i < 5000; ++i) {
        vyn::Ref<Node> table = nodes.add(*user, tvwChild, { .text = u"TABLE", .image = u"Table" });
        table->set_tag(u"Table");
        nodes.add(*table, tvwChild, { .text = u"DUMNOD" });
    }
}

void load_with_observer(benchmark::State& state)
{
    TreeView tree;
    CountingObserver observer;
    tree.add_observer(observer);
    for (auto _ : state)
        load_10000(tree);
    benchmark::DoNotOptimize(observer.insertions);
}

void load_without_observer(benchmark::State& state)
{
    TreeView tree;
    for (auto _ : state)
        load_10000(tree);
}

}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    using Reporter = vyn::bench::RatioReporter;
    auto short_rounds = [](benchmark::internal::Benchmark* pair) { pair->MinTime(0.05); };
    Reporter::interleave("scan_by_item", scan_by_item, "scan_plain_vector", scan_plain_vector, short_rounds);
    Reporter::interleave("remove_early_node", remove_early_node, "scan_beside_remove", scan_by_item, short_rounds);
    Reporter::interleave(
        "load_with_observer", load_with_observer, "load_without_observer", load_without_observer, short_rounds);
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // A scan by position costs at most three plain vector walks.
    reporter.median_ratio("widgets_scan_by_item", "scan_by_item", "scan_plain_vector", 3.0);
    // Removing an early node from a full tree costs no more than one scan of it.
    reporter.median_ratio("widgets_remove_vs_scan", "remove_early_node", "scan_beside_remove", 1.0);
    // A batched load with a view attached costs at most 1.2 times the load alone.
    reporter.median_ratio("widgets_load_observed", "load_with_observer", "load_without_observer", 1.2);
    benchmark::Shutdown();
}
