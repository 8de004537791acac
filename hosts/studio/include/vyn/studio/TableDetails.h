#pragma once

#include "vyn/runtime/Dispatch.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace vyn::studio {

// Which SQL the database behind a database object speaks, as far as the details of a table go
// beyond the dictionary views.
enum class Dialect { Sqlite, Postgres, Other };

Dialect dialect_of(const Ref<Dispatch>& database);

struct ColumnDetails {
    QString name;
    QString type;
    // Empty where the database does not tell.
    std::optional<bool> not_null;
    // The default's SQL text; empty for none.
    QString default_value;
    // "primary key", "foreign key to SCOTT.DEPT.DEPTNO", "check", ...
    QStringList keys;
};

// What a table or view holds, read from the dictionary and, where the dialect has them, the
// database's own catalog (NOT NULL, defaults, indexes, the DDL).
struct TableDetails {
    QString owner;
    QString table;
    bool view = false;
    std::vector<ColumnDetails> columns;
    // One line a key: "ORDERS_PK: primary key (ORDER_ID)", "ORDERS_FK1: foreign key (DEPTNO)
    // references SCOTT.DEPT (DEPTNO)", "ORDERS_CK1: check (QTY > 0)".
    QStringList keys;
    // One line an index: "name (COLUMNS)", with "unique" where it is.
    QStringList indexes;
    std::optional<qint64> rows;
    QString ddl;
    // What could not be read or the database does not give, one line each.
    QStringList notes;
};

// Reads OWNER.TABLE's details; what fails to read becomes a note, never an exception, except when
// the dictionary does not know the table at all (errc::element_not_found). The row count may take
// two seconds at most (the database's own time limit when that is shorter); past them it is a note.
TableDetails read_table_details(
    const Ref<Dispatch>& database, Dialect dialect, const QString& owner, const QString& table);

// The views of a user, by name, where the dialect lists them; empty otherwise.
QStringList views_of(const Ref<Dispatch>& database, Dialect dialect, const QString& owner);

// The owner and name of a table as the database's SQL reads them ("SCOTT.ORDERS").
QString quoted_table(const Ref<Dispatch>& database, const QString& owner, const QString& table);

// A query for the first `rows` rows of OWNER.TABLE.
QString first_rows_query(const Ref<Dispatch>& database, const QString& owner, const QString& table, int rows);

}
