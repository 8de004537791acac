#pragma once

#include "vyn/studio/PackedCells.h"
#include "vyn/studio/QueryRunner.h"

#include <QAbstractTableModel>
#include <QModelIndexList>

namespace vyn::studio {

// The rows of the runner's last statement for a table view, as they are read: the first batch
// while the statement runs, the next ones when the view (or the user) asks for more. The cells
// are held packed (PackedCells). Values keep their type for sorting and copying
// (Qt::EditRole, an invalid QVariant for Null). Null shows as kNullText in grey italics, apart
// from any text; numbers stand right-aligned, a floating-point one with every digit it needs.
class ResultModel final : public QAbstractTableModel {
public:
    static constexpr int kBatch = QueryRunner::kBatch;
    static constexpr const char* kNullText = "NULL";

    // Shows what `runner` reads from its start on.
    explicit ResultModel(QueryRunner& runner, QObject* parent = nullptr);

    void clear();
    // Rows read so far; every row the statement gave once complete().
    qint64 total() const noexcept { return rowCount(); }
    // Whether every row of the statement is here.
    bool complete() const noexcept { return m_complete; }
    // The bytes the cells take.
    std::size_t bytes() const noexcept { return m_cells.bytes(); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent = {}) const override;
    void fetchMore(const QModelIndex& parent = {}) override;

private:
    void start(const QStringList& names);
    void add(PackedCells& cells);

    QueryRunner& m_runner;
    QStringList m_names;
    PackedCells m_cells;
    bool m_complete = false;
};

// A cell's value as text: a floating-point number in the fewest digits that read back the same.
QString cell_text(const QVariant& cell);

// The cells of `model` (their Qt::EditRole) as delimited text with a header line: the rows and columns that
// `selection` touches, in the model's order, or every cell when it is empty. A Null cell is an
// empty field; an empty text, and a field holding the separator, a double quote or a line break,
// is quoted, inner quotes doubled.
QString delimited_text(const QAbstractItemModel& model, const QModelIndexList& selection, QChar separator);

}
