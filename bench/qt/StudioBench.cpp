// What the studio's grid and its file opening cost, under Qt's offscreen platform.
//
// - The grid's memory for a result of 100,000 rows of 5 columns read whole: the bytes its cells
//   take, and all the studio's heap grows by, each against the same cells held as QVariants, one
//   a cell, measured in the same run. Prints "ratio studio_grid_cells_vs_qvariant_cells ..." and
//   "ratio studio_heap_for_a_result_vs_qvariant_cells ...".
// - Opening an SQLite file of one table (its private database made, the control connected and its
//   tree shown) against one Argon2id key derivation at the server's limits, interleaved round by
//   round. Prints "ratio studio_open_file_vs_one_key_derivation <measured> <goal> spread <percent>".
#include "RatioReporter.h"

#include "vyn/runtime/Variant.h"
#include "vyn/studio/StudioWindow.h"

#include "vyn/studio/QueryRunner.h"
#include "vyn/studio/ResultModel.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sodium.h>
#include <sqlite3.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr long kRows = 100000;
constexpr long kColumns = 5;
constexpr const char* kResult = "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 100000) "
                                "SELECT x, 'row ' || x, x * 0.5, NULL, 'customer ' || (x % 977) FROM n";

// What malloc has handed out: from its arenas, and the large blocks it maps of their own.
std::size_t heap_in_use()
{
    auto info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

QString one_table_file(const QTemporaryDir& folder)
{
    auto file = folder.filePath("one.db");
    sqlite3* db = nullptr;
    sqlite3_open(file.toUtf8().constData(), &db);
    sqlite3_exec(db, "CREATE TABLE items(id INTEGER PRIMARY KEY, name TEXT)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return file;
}

struct Studio {
    QTemporaryDir data;
    QTemporaryDir files;
    QString file = one_table_file(files);
    vyn::studio::StudioWindow window;

    Studio()
    {
        window.set_data_folder(data.path());
        window.set_message_sink([](const QString& text) { std::fprintf(stderr, "%s\n", qPrintable(text)); });
        window.show();
    }
    bool open() { return window.open_database_file(file); }
    bool wait() const
    {
        return QTest::qWaitFor([this] { return !window.query_runner().running(); }, 120000);
    }
};

// The heap the grid holds for the whole result, with the runner done and its rows handed over. A
// first query opens the runner's database, which is not the grid's.
std::size_t grid_bytes(Studio& studio)
{
    studio.window.query_pane().setPlainText(QStringLiteral("SELECT 1"));
    studio.window.run_statement();
    if (!studio.wait())
        return 0;
    studio.window.query_pane().setPlainText(QString::fromLatin1(kResult));
    auto before = heap_in_use();
    studio.window.run_statement();
    if (!studio.wait() || !studio.window.query_runner().read_to_end() || !studio.wait()
        || studio.window.rows().rowCount() != kRows)
        return 0;
    return heap_in_use() - before;
}

// The same cells as the grid's QVariants would hold them, one a cell.
std::size_t qvariant_bytes()
{
    auto before = heap_in_use();
    std::vector<QVariant> cells;
    for (long x = 1; x <= kRows; ++x) {
        cells.emplace_back(QVariant::fromValue<qlonglong>(x));
        cells.emplace_back(QStringLiteral("row %1").arg(x));
        cells.emplace_back(static_cast<double>(x) * 0.5);
        cells.emplace_back();
        cells.emplace_back(QStringLiteral("customer %1").arg(x % 977));
    }
    auto bytes = heap_in_use() - before;
    benchmark::DoNotOptimize(cells.data());
    return bytes;
}

void open_file(benchmark::State& state)
{
    Studio studio;
    for (auto _ : state)
        if (!studio.open())
            state.SkipWithError("the file did not open");
}

void one_key_derivation(benchmark::State& state)
{
    char hash[crypto_pwhash_STRBYTES];
    for (auto _ : state)
        if (crypto_pwhash_str(
                hash, "password", 8, crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE)
            != 0)
            state.SkipWithError("no memory for the key derivation");
}

}

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (sodium_init() < 0)
        return 1;
    {
        Studio studio;
        if (!studio.open())
            return 1;
        auto grid = grid_bytes(studio);
        auto plain = qvariant_bytes();
        if (grid == 0 || plain == 0)
            return 1;
        constexpr double cells = kRows * kColumns;
        auto held = static_cast<double>(studio.window.rows().bytes());
        // The grid's cells take at most half what a QVariant a cell takes; everything the studio's
        // heap grows by for the result (the cells, the sorting proxy, the runner's database cache)
        // at most three quarters.
        std::printf("ratio studio_grid_cells_vs_qvariant_cells %.2f 0.50 (%.1f bytes a cell against %.1f)\n",
            held / static_cast<double>(plain), held / cells, static_cast<double>(plain) / cells);
        std::printf("ratio studio_heap_for_a_result_vs_qvariant_cells %.2f 0.75 (%.1f bytes a cell)\n",
            static_cast<double>(grid) / static_cast<double>(plain), static_cast<double>(grid) / cells);
    }
    using Reporter = vyn::bench::RatioReporter;
    auto in_ms = [](benchmark::internal::Benchmark* pair) { pair->Unit(benchmark::kMillisecond)->Iterations(3); };
    Reporter::interleave("open_file", open_file, "one_key_derivation", one_key_derivation, in_ms);
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Opening a file of one table costs no more than one key derivation (and so stays under 0.1 s).
    reporter.median_ratio("studio_open_file_vs_one_key_derivation", "open_file", "one_key_derivation", 1.0);
    benchmark::Shutdown();
}
