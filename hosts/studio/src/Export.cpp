#include "vyn/studio/Export.h"

#include "vyn/studio/ResultModel.h"
#include "vyn/studio/Statement.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

namespace vyn::studio {

namespace {

constexpr int kProgressEvery = 1000;

QStringList column_names(const QAbstractItemModel& model)
{
    QStringList names;
    for (int column = 0; column < model.columnCount(); ++column)
        names << model.headerData(column, Qt::Horizontal).toString();
    return names;
}

QJsonValue json_value(const QVariant& cell)
{
    switch (cell.typeId()) {
    case QMetaType::UnknownType:
        return QJsonValue::Null;
    case QMetaType::LongLong:
        return cell.toLongLong();
    case QMetaType::Double:
        return cell.toDouble();
    case QMetaType::Bool:
        return cell.toBool();
    default:
        return cell.toString();
    }
}

QString sql_literal(const QVariant& cell)
{
    switch (cell.typeId()) {
    case QMetaType::UnknownType:
        return QStringLiteral("NULL");
    case QMetaType::LongLong:
    case QMetaType::Double:
        return cell_text(cell);
    case QMetaType::Bool:
        return cell.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    default:
        return QLatin1Char('\'') + cell.toString().replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
    }
}

// Walks the rows, telling `progress` as it goes.
void for_each_row(const QAbstractItemModel& model, const std::function<void(int row)>& write,
    const std::function<void(int rows)>& progress)
{
    int rows = model.rowCount();
    for (int row = 0; row < rows; ++row) {
        write(row);
        if (progress && (row + 1) % kProgressEvery == 0)
            progress(row + 1);
    }
    if (progress)
        progress(rows);
}

QString json_text(const QAbstractItemModel& model, const std::function<void(int rows)>& progress)
{
    auto names = column_names(model);
    QJsonArray rows;
    for_each_row(
        model,
        [&](int row) {
            QJsonObject object;
            for (int column = 0; column < names.size(); ++column)
                object.insert(names[column], json_value(model.index(row, column).data(Qt::EditRole)));
            rows.append(object);
        },
        progress);
    return QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Indented));
}

QString sql_text(const QAbstractItemModel& model, const QString& table, const std::function<void(int rows)>& progress)
{
    QStringList columns;
    for (const auto& name : column_names(model))
        columns << sql_identifier(name);
    auto head
        = QStringLiteral("INSERT INTO %1 (%2) VALUES (").arg(sql_identifier(table), columns.join(QStringLiteral(", ")));
    QString text;
    for_each_row(
        model,
        [&](int row) {
            QStringList values;
            for (int column = 0; column < columns.size(); ++column)
                values << sql_literal(model.index(row, column).data(Qt::EditRole));
            text += head + values.join(QStringLiteral(", ")) + QStringLiteral(");\n");
        },
        progress);
    return text;
}

}

ExportFormat export_format_of(const QString& file)
{
    auto suffix = QFileInfo(file).suffix().toLower();
    if (suffix == QLatin1String("json"))
        return ExportFormat::Json;
    if (suffix == QLatin1String("sql"))
        return ExportFormat::SqlInserts;
    return ExportFormat::Csv;
}

QString exported_text(const QAbstractItemModel& model, ExportFormat format, const QString& table,
    const std::function<void(int rows)>& progress)
{
    switch (format) {
    case ExportFormat::Json:
        return json_text(model, progress);
    case ExportFormat::SqlInserts:
        return sql_text(model, table, progress);
    case ExportFormat::Csv:
        break;
    }
    auto text = delimited_text(model, {}, QLatin1Char(','));
    if (progress)
        progress(model.rowCount());
    return text;
}

}
