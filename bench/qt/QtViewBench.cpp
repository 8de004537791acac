// What the Qt view costs to show a load of 10,000 nodes under one open node, from the moment the
// widget announces them (one insertion, as a batched load ends) to the rows painted once, against
// the same 10,000 items given to a QTreeWidget in one batch and painted once. Building the nodes,
// and the items, happens before the clock starts on either side. Prints
// "ratio qt_view_10k_nodes <measured> <goal>".
#include "vyn/widgets/Nodes.h"
#include "vyn/widgets/TreeView.h"
#include "vyn/widgets/qt/TreeModel.h"
#include "vyn/widgets/qt/TreeViewWidget.h"

#include <QApplication>
#include <QList>
#include <QTreeWidget>

#include "RatioReporter.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace vyn::widgets;
using vyn::widgets::qt::TreeModel;
using vyn::widgets::qt::TreeViewWidget;
using Clock = std::chrono::steady_clock;

constexpr int kLoad = 10000;

QString table_name(int i)
{
    return QStringLiteral("TABLE_%1").arg(i, 5, 10, QLatin1Char('0'));
}

vyn::String to_string(const QString& text)
{
    return vyn::String(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size()));
}

// Both views look alike: a top-level window of one size, no header, rows of one height, the
// image list's icon size.
void show(QTreeView& view)
{
    view.setHeaderHidden(true);
    view.setUniformRowHeights(true);
    view.setIconSize(QSize(ImageList::kWidth, ImageList::kHeight));
    view.resize(320, 640);
    view.show();
}

// How many rows the viewport shows, counted after the paint, so that both sides can be checked
// to paint the same number.
double visible_rows(const QTreeView& view)
{
    int rows = 0;
    for (auto index = view.indexAt(QPoint(1, 1)); index.isValid(); index = view.indexBelow(index)) {
        if (view.visualRect(index).top() >= view.viewport()->height())
            break;
        ++rows;
    }
    return rows;
}

// Paints the view once (grab() lays out what is pending first) and books the time since start.
void paint_and_stop(benchmark::State& state, QTreeView& view, Clock::time_point start)
{
    auto pixels = view.grab();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    benchmark::DoNotOptimize(pixels);
}

// Repeated, and compared by the best run, so that the other work on a shared machine weighs less.
void settings(benchmark::internal::Benchmark* benchmark)
{
    benchmark->UseManualTime()->Unit(benchmark::kMillisecond)->Repetitions(5);
}

void qt_view(benchmark::State& state)
{
    std::vector<vyn::String> names;
    for (int i = 0; i < kLoad; ++i)
        names.push_back(to_string(table_name(i)));
    TreeView tree;
    TreeViewWidget view(tree);
    show(view);
    int insertions = 0;
    QObject::connect(&view.tree_model(), &QAbstractItemModel::rowsInserted, [&] { ++insertions; });
    for (auto _ : state) {
        tree.nodes().clear();
        auto user = tree.nodes().add({ .text = u"HALVO", .image = u"User" });
        user->set_expanded(true);
        std::optional<UpdateBatch> batch(std::in_place, tree);
        for (const auto& name : names)
            tree.nodes().add(*user, tvwChild, { .text = name, .image = u"Table" });
        QCoreApplication::processEvents();
        insertions = 0;
        auto start = Clock::now();
        batch.reset();
        paint_and_stop(state, view, start);
        if (insertions != 1) {
            state.SkipWithError("the load did not arrive as one insertion");
            break;
        }
    }
    state.counters["rows"] = visible_rows(view);
}
BENCHMARK(qt_view)->Apply(settings);

void qt_tree_widget(benchmark::State& state)
{
    QStringList names;
    for (int i = 0; i < kLoad; ++i)
        names.push_back(table_name(i));
    // The same icons as the view's.
    TreeView images_only;
    TreeModel images(images_only);
    auto user_icon = images.icon(u"User");
    auto table_icon = images.icon(u"Table");
    QTreeWidget widget;
    show(widget);
    for (auto _ : state) {
        widget.clear();
        auto* user = new QTreeWidgetItem(&widget, { QStringLiteral("HALVO") });
        user->setIcon(0, user_icon);
        user->setExpanded(true);
        QList<QTreeWidgetItem*> items;
        items.reserve(kLoad);
        for (const auto& name : names) {
            auto* item = new QTreeWidgetItem({ name });
            item->setIcon(0, table_icon);
            items.push_back(item);
        }
        QCoreApplication::processEvents();
        auto start = Clock::now();
        user->insertChildren(0, items);
        paint_and_stop(state, widget, start);
    }
    state.counters["rows"] = visible_rows(widget);
}
BENCHMARK(qt_tree_widget)->Apply(settings);

}

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    vyn::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The two sides are compared only when they painted the same rows.
    auto rows = reporter.counter("qt_view", "rows");
    auto widget_rows = reporter.counter("qt_tree_widget", "rows");
    if (rows != widget_rows) {
        std::fprintf(stderr, "qt_view painted %g rows, qt_tree_widget %g\n", rows.value_or(0), widget_rows.value_or(0));
        return 1;
    }
    // Showing a load costs the view at most twice what a QTreeWidget needs for the same rows.
    reporter.ratio("qt_view_10k_nodes", "qt_view", "qt_tree_widget", 2);
    benchmark::Shutdown();
    return 0;
}
