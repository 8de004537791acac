#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace vyn::studio {

// A ticked table with its ticked columns, named as the tree shows them.
struct PickedTable {
    QString owner;
    QString table;
    QStringList columns;
};

// A foreign key between two ticked tables (indices into the pick): `from_columns` of the first
// refer to `to_columns` of the second, position by position.
struct ForeignKeyLink {
    std::size_t from = 0;
    std::size_t to = 0;
    QStringList from_columns;
    QStringList to_columns;
};

// The studio's own statement over a pick: the control's choice of columns and tables, every name
// quoted where SQL needs it, the tables joined on their foreign keys where those decide the join.
struct Statement {
    QString text;
    // Why the tables stay a cross product, when they do; empty otherwise.
    QString note;
};

// Whether `word` (any case) is reserved by SQLite, PostgreSQL or standard SQL.
bool is_reserved_word(const QString& word);

// `name` as an SQL identifier: bare when it is an upper-case word that no SQL dialect reserves,
// otherwise in double quotes with every inner double quote doubled.
QString sql_identifier(const QString& name);

// SELECT over the ticked columns (bare names for one table, qualified and aliased as the control
// does for several) FROM the ticked tables. Empty when no column is ticked.
Statement build_statement(const std::vector<PickedTable>& pick, const std::vector<ForeignKeyLink>& links);

}
