#include "vyn/studio/ResultModel.h"

#include <QBrush>
#include <QFont>
#include <QLocale>
#include <QPalette>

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

bool is_number(const QVariant& cell)
{
    auto type = cell.typeId();
    return type == QMetaType::LongLong || type == QMetaType::Double;
}

// A Null cell is an empty field; an empty text is a quoted one, so that the two stay apart.
QString field_text(const QVariant& cell, QChar separator)
{
    if (!cell.isValid())
        return {};
    auto text = cell_text(cell);
    bool needs_quotes = text.isEmpty() || text.contains(separator) || text.contains(QLatin1Char('"'))
        || text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
    if (!needs_quotes)
        return text;
    return QLatin1Char('"') + text.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

}

QString cell_text(const QVariant& cell)
{
    if (cell.typeId() == QMetaType::Double)
        return QString::number(cell.toDouble(), 'g', QLocale::FloatingPointShortest);
    return cell.toString();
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
    return static_cast<int>(m_cells.size() / static_cast<std::size_t>(m_names.size()));
}

int ResultModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_names.size());
}

QVariant ResultModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const auto& cell = m_cells[static_cast<std::size_t>(index.row()) * static_cast<std::size_t>(m_names.size())
        + static_cast<std::size_t>(index.column())];
    switch (role) {
    case Qt::EditRole:
        return cell;
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return cell.isValid() ? cell_text(cell) : QString::fromLatin1(kNullText);
    case Qt::TextAlignmentRole:
        return is_number(cell) ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    case Qt::ForegroundRole:
        return cell.isValid() ? QVariant() : QVariant(QPalette().brush(QPalette::Disabled, QPalette::Text));
    case Qt::FontRole:
        if (cell.isValid())
            return {};
        {
            QFont italic;
            italic.setItalic(true);
            return italic;
        }
    default:
        return {};
    }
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
    std::vector<tarvex::client::Field> fields;
    for (std::int32_t c = 0; c < columns; ++c)
        fields.push_back(m_rows->field_at(c));
    auto first = rowCount();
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
    std::set<int> rows;
    std::set<int> columns;
    for (const auto& index : selection) {
        rows.insert(index.row());
        columns.insert(index.column());
    }
    if (selection.isEmpty()) {
        for (int row = 0; row < model.rowCount(); ++row)
            rows.insert(row);
        for (int column = 0; column < model.columnCount(); ++column)
            columns.insert(column);
    }
    auto line = [&](auto text_of) {
        QStringList fields;
        for (int column : columns)
            fields << text_of(column);
        return fields.join(separator) + QLatin1Char('\n');
    };
    QString text
        = line([&](int column) { return field_text(model.headerData(column, Qt::Horizontal).toString(), separator); });
    for (int row : rows)
        text += line([&](int column) { return field_text(model.index(row, column).data(Qt::EditRole), separator); });
    return text;
}

}
