#pragma once

#include <QAbstractItemModel>
#include <QString>

#include <functional>

namespace vyn::studio {

enum class ExportFormat { Csv, Json, SqlInserts };

// The format a file name asks for by its extension (.csv, .json, .sql); CSV for any other.
ExportFormat export_format_of(const QString& file);

// Every row of `model` (the Qt::EditRole of its cells, in its order) as a file's text:
// - CSV: a header line, then one line a row; NULL an empty field, an empty text "".
// - JSON: an array of objects by column name; NULL null, numbers and booleans as themselves.
// - SQL: one INSERT INTO `table` a row; NULL as NULL, texts quoted with inner quotes doubled.
// `progress` hears how many rows are written, every thousand rows and at the end.
QString exported_text(const QAbstractItemModel& model, ExportFormat format, const QString& table,
    const std::function<void(int rows)>& progress = {});

}
