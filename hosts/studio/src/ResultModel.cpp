/*
 * Holds a query result as a table of typed cells for Qt views, filled in batches, and turns a
 * table or a selection of it into delimited text. show() takes over an open row set, reads its
 * column names and fetches the first batch; fetchMore() reads on from where the set stands, so the
 * cells lie in the order the rows came. They form one flat array, row after row, as wide as the
 * list of names, and rowCount() and data() both rely on that.
 */
#include "vyn/studio/ResultModel.h"

#include <algorithm>
#include <set>

namespace vyn::studio {

namespace {

QString to_qstring(vyn::StringView text)
{
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

QVariant cell_of(const Variant& value)
{
    switch (value.type()) {
    case VarType::Empty:
    case VarType::Null:
        // An invalid QVariant stands for both; data() shows it as the word Null, while the edit
        // role hands on the invalid value.
        return {};
    case VarType::Int16:
    case VarType::Int32:
    case VarType::Int64:
        return QVariant::fromValue<qlonglong>(value.to_int64());
    case VarType::Float32:
    case VarType::Float64:
        return value.to_double();
    case VarType::Bool:
        return value.to_bool();
    default:
        return to_qstring(value.to_string());
    }
}

QString field_text(QString text, QChar separator)
{
    bool needs_quotes = text.contains(separator) || text.contains(QLatin1Char('"')) || text.contains(QLatin1Char('\n'))
        || text.contains(QLatin1Char('\r'));
    if (!needs_quotes)
        return text;
    // With a comma as separator, a"b,c becomes "a""b,c".
    return QLatin1Char('"') + text.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

}

ResultModel::ResultModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

void ResultModel::show(tarvex::client::Dynaset rows)
{
    beginResetModel();
    m_cells.clear();
    m_names.clear();
    auto columns = rows.field_count();
    for (std::int32_t c = 0; c < columns; ++c)
        m_names << to_qstring(rows.field_at(c).name());
    m_total = rows.record_count();
    m_rows = std::move(rows);
    endResetModel();
    // Called after the reset has ended, because fetchMore() announces a row insertion of its own.
    fetchMore();
}

void ResultModel::clear()
{
    beginResetModel();
    m_rows.reset();
    m_names.clear();
    m_cells.clear();
    m_total = 0;
    endResetModel();
}

int ResultModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || m_names.isEmpty())
        return 0;
    // 12 cells under 3 names make 4 rows; the check above also keeps a result without columns from
    // dividing by zero.
    return static_cast<int>(m_cells.size() / static_cast<std::size_t>(m_names.size()));
}

int ResultModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_names.size());
}

QVariant ResultModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::ToolTipRole))
        return {};
    // Row 2, column 1 of a result with 3 columns is cell 2 * 3 + 1 = 7.
    const auto& cell = m_cells[static_cast<std::size_t>(index.row()) * static_cast<std::size_t>(m_names.size())
        + static_cast<std::size_t>(index.column())];
    if (role == Qt::EditRole)
        return cell;
    return cell.isValid() ? cell : QVariant(QStringLiteral("Null"));
}

QVariant ResultModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    return section < m_names.size() ? QVariant(m_names[section]) : QVariant();
}

bool ResultModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && m_rows && !m_rows->eof();
}

void ResultModel::fetchMore(const QModelIndex& parent)
{
    if (!canFetchMore(parent))
        return;
    auto columns = static_cast<std::int32_t>(m_names.size());
    // Taken once per batch: a field gives the value of the row the set stands on, so it follows
    // move_next().
    std::vector<tarvex::client::Field> fields;
    for (std::int32_t c = 0; c < columns; ++c)
        fields.push_back(m_rows->field_at(c));
    auto first = rowCount();
    // With 250 rows in total and 200 held, the view is told of at most 50 more.
    auto batch = static_cast<int>(std::min<qint64>(kBatch, m_total - first));
    if (batch <= 0)
        return;
    beginInsertRows({}, first, first + batch - 1);
    for (int row = 0; row < batch && !m_rows->eof(); ++row, m_rows->move_next())
        for (const auto& field : fields)
            m_cells.push_back(cell_of(field.value()));
    endInsertRows();
}

QString delimited_text(const QAbstractItemModel& model, const QModelIndexList& selection, QChar separator)
{
    // The sets turn a selection with gaps into a full grid: cells (0,0) and (2,3) give rows 0 and
    // 2 with columns 0 and 3.
    std::set<int> rows;
    std::set<int> columns;
    for (const auto& index : selection) {
        rows.insert(index.row());
        columns.insert(index.column());
    }
    // No selection means the whole table, as far as its rows have been fetched.
    if (selection.isEmpty()) {
        for (int row = 0; row < model.rowCount(); ++row)
            rows.insert(row);
        for (int column = 0; column < model.columnCount(); ++column)
            columns.insert(column);
    }
    auto line = [&](auto text_of) {
        QStringList fields;
        for (int column : columns)
            fields << field_text(text_of(column), separator);
        return fields.join(separator) + QLatin1Char('\n');
    };
    QString text = line([&](int column) { return model.headerData(column, Qt::Horizontal).toString(); });
    for (int row : rows)
        text += line([&](int column) { return model.index(row, column).data(Qt::EditRole).toString(); });
    return text;
}

}
