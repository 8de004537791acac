#include "vyn/studio/ResultModel.h"

#include <QBrush>
#include <QFont>
#include <QLocale>
#include <QPalette>

#include <algorithm>
#include <set>

namespace vyn::studio {

namespace {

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

ResultModel::ResultModel(QueryRunner& runner, QObject* parent)
    : QAbstractTableModel(parent)
    , m_runner(runner)
{
    QObject::connect(&runner, &QueryRunner::started, this, &ResultModel::start);
    QObject::connect(&runner, &QueryRunner::rows, this, [this](PackedCells* cells) { add(*cells); });
    QObject::connect(&runner, &QueryRunner::finished, this, [this](bool more, const QString& error) {
        m_complete = !more && error.isEmpty() && !m_names.isEmpty();
        if (!more)
            m_cells.shrink_to_fit();
    });
}

void ResultModel::start(const QStringList& names)
{
    beginResetModel();
    m_cells.clear();
    m_names = names;
    m_complete = false;
    endResetModel();
}

void ResultModel::add(PackedCells& cells)
{
    if (m_names.isEmpty() || cells.empty())
        return;
    auto first = rowCount();
    auto added = static_cast<int>(cells.size() / static_cast<std::size_t>(m_names.size()));
    beginInsertRows({}, first, first + added - 1);
    m_cells.append(std::move(cells));
    endInsertRows();
}

void ResultModel::clear()
{
    beginResetModel();
    m_names.clear();
    m_cells.clear();
    m_complete = false;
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
    if (!index.isValid())
        return {};
    auto cell = m_cells.at(static_cast<std::size_t>(index.row()) * static_cast<std::size_t>(m_names.size())
        + static_cast<std::size_t>(index.column()));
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
    return !parent.isValid() && !m_names.isEmpty() && m_runner.can_fetch_more();
}

// The rows come as the runner reads them.
void ResultModel::fetchMore(const QModelIndex& parent)
{
    if (canFetchMore(parent))
        m_runner.fetch_more();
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
