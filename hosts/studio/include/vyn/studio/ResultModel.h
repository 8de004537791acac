#pragma once

#include "tarvex/Client.h"

#include <QAbstractTableModel>
#include <QModelIndexList>

#include <optional>
#include <vector>

namespace vyn::studio {

// The rows of one statement for a table view: the first batch when it is shown, the next ones
// when the view (or the user) asks for more. Values keep their type for sorting and copying
// (Qt::EditRole, an invalid QVariant for Null). Null shows as kNullText in grey italics, apart
// from any text; numbers stand right-aligned, a floating-point one with every digit it needs.
class ResultModel final : public QAbstractTableModel {
public:
    static constexpr int kBatch = 10000;
    static constexpr const char* kNullText = "NULL";

    explicit ResultModel(QObject* parent = nullptr);

    void show(tarvex::client::Dynaset rows);
    void clear();
    // Rows the statement gave, shown or not.
    qint64 total() const noexcept { return m_total; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent = {}) const override;
    void fetchMore(const QModelIndex& parent = {}) override;

private:
    std::optional<tarvex::client::Dynaset> m_rows;
    QStringList m_names;
    std::vector<QVariant> m_cells;
    qint64 m_total = 0;
};

// A cell's value as text: a floating-point number in the fewest digits that read back the same.
QString cell_text(const QVariant& cell);

// The cells of `model` (their Qt::EditRole) as delimited text with a header line: the rows and columns that
// `selection` touches, in the model's order, or every cell when it is empty. A Null cell is an
// empty field; an empty text, and a field holding the separator, a double quote or a line break,
// is quoted, inner quotes doubled.
QString delimited_text(const QAbstractItemModel& model, const QModelIndexList& selection, QChar separator);

}
