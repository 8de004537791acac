#include "vyn/studio/TableDetails.h"

#include "tarvex/Client.h"
#include "vyn/studio/ForeignKeys.h"
#include "vyn/widgets/qt/Text.h"

#include <algorithm>
#include <functional>

namespace vyn::studio {

namespace {

using widgets::qt::error_text;
using widgets::qt::to_qstring;
using widgets::qt::to_string;

// The rows of a query as texts, a NULL as a null QString.
using Rows = std::vector<QStringList>;

QString text_of(const Variant& value)
{
    return value.is_null() || value.is_empty() ? QString() : to_qstring(value.to_string());
}

template<class... Binds>
Rows fetch(const Ref<Dispatch>& database, const QString& sql, const Binds&... binds)
{
    auto dynaset = tarvex::client::Database(database).create_dynaset(to_string(sql), to_string(binds)...);
    Rows rows;
    auto fields = dynaset.field_count();
    for (; !dynaset.eof(); dynaset.move_next()) {
        QStringList row;
        for (std::int32_t field = 0; field < fields; ++field)
            row << text_of(dynaset.field_at(field).value());
        rows.push_back(std::move(row));
    }
    return rows;
}

QString quoted(const Ref<Dispatch>& database, const QString& name)
{
    return to_qstring(tarvex::client::checked(database).call("QuotedName", Variant(to_string(name))).to_string());
}

const QString kAnd = QStringLiteral(", ");

// A check's condition in brackets: the embedded backend gives it bare ("QTY > 0"), PostgreSQL as
// its definition ("CHECK ((qty > 0))").
QString check_condition(QString condition)
{
    static const QString kCheck = QStringLiteral("CHECK ");
    if (condition.startsWith(kCheck, Qt::CaseInsensitive))
        condition.remove(0, kCheck.size());
    return condition.startsWith(QLatin1Char('(')) ? condition : QStringLiteral("(%1)").arg(condition);
}

// The dictionary's part: columns and types, keys with their columns and targets.
void read_dictionary(const Ref<Dispatch>& database, TableDetails& details)
{
    auto columns = fetch(database,
        QStringLiteral("select column_name, data_type from all_tab_columns"
                       " where owner = :1 and table_name = :2 order by column_id"),
        details.owner, details.table);
    for (auto& row : columns)
        details.columns.push_back({ row[0], row[1], std::nullopt, {}, {} });

    auto constraints = fetch(database,
        QStringLiteral("select a.constraint_name, a.constraint_type, a.search_condition, c.column_name"
                       " from all_constraints a left join all_cons_columns c on c.owner = a.owner"
                       " and c.table_name = a.table_name and c.constraint_name = a.constraint_name"
                       " where a.owner = :1 and a.table_name = :2 order by a.constraint_name, c.position"),
        details.owner, details.table);
    auto mark = [&](const QString& column, const QString& key) {
        for (auto& each : details.columns)
            if (each.name == column)
                each.keys << key;
    };
    // The primary, unique and check keys, their columns gathered row by row.
    struct Key {
        QString name;
        QString type;
        QString condition;
        QStringList columns;
    };
    std::vector<Key> keys;
    for (auto& row : constraints) {
        if (row[1] == QLatin1String("R"))
            continue;
        if (keys.empty() || keys.back().name != row[0])
            keys.push_back({ row[0], row[1], row[2], {} });
        if (!row[3].isNull())
            keys.back().columns << row[3];
    }
    std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        static const QString kOrder = QStringLiteral("PUC");
        return kOrder.indexOf(a.type) < kOrder.indexOf(b.type);
    });
    for (const auto& key : keys) {
        auto kind = key.type == QLatin1String("P") ? QStringLiteral("primary key")
            : key.type == QLatin1String("U")       ? QStringLiteral("unique")
            : key.type == QLatin1String("C")       ? QStringLiteral("check")
                                                   : key.type;
        for (const auto& column : key.columns)
            mark(column, kind);
        auto line = QStringLiteral("%1: %2").arg(key.name, kind);
        if (key.type == QLatin1String("C"))
            line += QLatin1Char(' ') + check_condition(key.condition);
        else if (!key.columns.isEmpty())
            line += QStringLiteral(" (%1)").arg(key.columns.join(kAnd));
        details.keys << line;
    }
    for (const auto& key : foreign_keys_of(database, details.owner, details.table)) {
        for (qsizetype i = 0; i < key.columns.size(); ++i)
            mark(key.columns[i],
                QStringLiteral("foreign key to %1.%2.%3")
                    .arg(key.target_owner, key.target_table, key.target_columns[i]));
        details.keys << QStringLiteral("%1: foreign key (%2) references %3.%4 (%5)")
                            .arg(key.name, key.columns.join(kAnd), key.target_owner, key.target_table,
                                key.target_columns.join(kAnd));
    }
}

ColumnDetails* column_named(TableDetails& details, const QString& name)
{
    for (auto& column : details.columns)
        if (column.name.compare(name, Qt::CaseInsensitive) == 0)
            return &column;
    return nullptr;
}

// SQLite's own catalog: the schema is the owner's, table-valued pragmas take it as a value.
void read_sqlite(const Ref<Dispatch>& database, TableDetails& details)
{
    const auto& owner = details.owner;
    const auto& table = details.table;
    for (const auto& row : fetch(database,
             QStringLiteral(
                 "select name, \"notnull\", dflt_value, type from pragma_table_xinfo(:1, :2) where hidden <> 1"),
             table, owner)) {
        auto* column = column_named(details, row[0]);
        if (!column) {
            // A view: the dictionary lists tables only.
            details.columns.push_back({ row[0], row[3], std::nullopt, {}, {} });
            column = &details.columns.back();
        }
        column->not_null = row[1] == QLatin1String("1");
        column->default_value = row[2];
    }
    QStringList names;
    std::vector<std::pair<bool, QStringList>> indexes;
    for (const auto& row : fetch(database,
             QStringLiteral("select l.name, l.\"unique\", i.name from pragma_index_list(:1, :2) l"
                            " join pragma_index_info(l.name, :2) i order by l.seq, i.seqno"),
             table, owner)) {
        if (names.isEmpty() || names.back() != row[0]) {
            names << row[0];
            indexes.emplace_back(row[1] == QLatin1String("1"), QStringList {});
        }
        indexes.back().second << row[2];
    }
    for (qsizetype i = 0; i < names.size(); ++i) {
        const auto& [unique, columns] = indexes[static_cast<std::size_t>(i)];
        details.indexes << QStringLiteral("%1 (%2)%3")
                               .arg(names[i], columns.join(kAnd), unique ? QStringLiteral(" unique") : QString());
    }
    auto objects = fetch(database,
        QStringLiteral("select type, sql from %1.sqlite_schema where (name = :1 or tbl_name = :1)"
                       " and sql is not null order by type desc, rowid")
            .arg(quoted(database, owner)),
        table);
    QStringList ddl;
    for (const auto& row : objects) {
        if (row[0] == QLatin1String("view"))
            details.view = true;
        ddl << row[1] + QLatin1Char(';');
    }
    details.ddl = ddl.join(QLatin1Char('\n'));
}

// PostgreSQL's catalog, the relation found by its qualified name as a value.
void read_postgres(const Ref<Dispatch>& database, TableDetails& details)
{
    auto relation = quoted_table(database, details.owner, details.table);
    auto columns = fetch(database,
        QStringLiteral("select a.attnum, a.attnotnull::pg_catalog.int4, pg_catalog.pg_get_expr(d.adbin, d.adrelid)"
                       " from pg_catalog.pg_attribute a left join pg_catalog.pg_attrdef d"
                       " on d.adrelid = a.attrelid and d.adnum = a.attnum"
                       " where a.attrelid = pg_catalog.to_regclass(:1) and a.attnum > 0 and not a.attisdropped"
                       " order by a.attnum"),
        relation);
    // all_tab_columns numbers the columns as the catalog does, so they match by position.
    for (std::size_t i = 0; i < columns.size() && i < details.columns.size(); ++i) {
        details.columns[i].not_null = columns[i][1] == QLatin1String("1");
        details.columns[i].default_value = columns[i][2];
    }
    for (const auto& row : fetch(database,
             QStringLiteral("select i.relname, pg_catalog.pg_get_indexdef(x.indexrelid)"
                            " from pg_catalog.pg_index x join pg_catalog.pg_class i on i.oid = x.indexrelid"
                            " where x.indrelid = pg_catalog.to_regclass(:1) order by i.relname"),
             relation))
        details.indexes << row[1];
    auto kind = fetch(database,
        QStringLiteral("select c.relkind::pg_catalog.text, pg_catalog.pg_get_viewdef(c.oid, true)"
                       " from pg_catalog.pg_class c where c.oid = pg_catalog.to_regclass(:1)"),
        relation);
    details.view = !kind.empty() && (kind[0][0] == QLatin1String("v") || kind[0][0] == QLatin1String("m"));
    if (details.view) {
        details.ddl = QStringLiteral("CREATE VIEW %1 AS\n%2").arg(relation, kind[0][1]);
        return;
    }
    QStringList lines;
    for (const auto& column : details.columns) {
        auto line = QStringLiteral("    %1 %2").arg(quoted(database, column.name), column.type);
        if (!column.default_value.isEmpty())
            line += QStringLiteral(" DEFAULT ") + column.default_value;
        if (column.not_null.value_or(false))
            line += QStringLiteral(" NOT NULL");
        lines << line;
    }
    for (const auto& row : fetch(database,
             QStringLiteral("select k.conname, pg_catalog.pg_get_constraintdef(k.oid) from pg_catalog.pg_constraint k"
                            " where k.conrelid = pg_catalog.to_regclass(:1)"
                            " order by pg_catalog.strpos('pufcx', k.contype::pg_catalog.text), k.conname"),
             relation))
        lines << QStringLiteral("    CONSTRAINT %1 %2").arg(quoted(database, row[0]), row[1]);
    details.ddl = QStringLiteral("CREATE TABLE %1 (\n%2\n);").arg(relation, lines.join(QStringLiteral(",\n")));
    for (const auto& index : details.indexes)
        details.ddl += QLatin1Char('\n') + index + QLatin1Char(';');
}

// Counting a large table takes long: a click in the tree waits for it at most kCountFor ms.
constexpr std::int32_t kCountFor = 2000;

qint64 row_count(const Ref<Dispatch>& database, const QString& owner, const QString& table)
{
    auto& object = tarvex::client::checked(database);
    auto limit = object.get("StatementTimeLimit").to_int32();
    object.put("StatementTimeLimit", Variant(limit > 0 ? std::min(limit, kCountFor) : kCountFor));
    try {
        auto count
            = fetch(database, QStringLiteral("select count(*) from %1").arg(quoted_table(database, owner, table)));
        object.put("StatementTimeLimit", Variant(limit));
        return count.at(0).at(0).toLongLong();
    } catch (...) {
        object.put("StatementTimeLimit", Variant(limit));
        throw;
    }
}

void read_part(TableDetails& details, const QString& what, const std::function<void()>& read)
{
    try {
        read();
    } catch (const std::exception& error) {
        details.notes << QStringLiteral("%1 could not be read: %2").arg(what, error_text(error));
    }
}

}

Dialect dialect_of(const Ref<Dispatch>& database)
{
    const std::pair<Dialect, QString> probes[] = {
        { Dialect::Sqlite, QStringLiteral("select sqlite_version()") },
        { Dialect::Postgres, QStringLiteral("select pg_catalog.version()") },
    };
    for (const auto& [dialect, probe] : probes) {
        try {
            fetch(database, probe);
            return dialect;
        } catch (const std::exception&) {
            // Not this one.
        }
    }
    return Dialect::Other;
}

QString quoted_table(const Ref<Dispatch>& database, const QString& owner, const QString& table)
{
    return quoted(database, owner) + QLatin1Char('.') + quoted(database, table);
}

QString first_rows_query(const Ref<Dispatch>& database, const QString& owner, const QString& table, int rows)
{
    return QStringLiteral("select * from %1 limit %2").arg(quoted_table(database, owner, table)).arg(rows);
}

TableDetails read_table_details(
    const Ref<Dispatch>& database, Dialect dialect, const QString& owner, const QString& table)
{
    TableDetails details { owner, table, false, {}, {}, {}, std::nullopt, {}, {} };
    read_dictionary(database, details);
    static const auto kOwnCatalog = QStringLiteral("NOT NULL, defaults, indexes and DDL");
    switch (dialect) {
    case Dialect::Sqlite:
        read_part(details, kOwnCatalog, [&] { read_sqlite(database, details); });
        break;
    case Dialect::Postgres:
        read_part(details, kOwnCatalog, [&] { read_postgres(database, details); });
        break;
    case Dialect::Other:
        details.notes << QStringLiteral("This database does not tell its %1.").arg(kOwnCatalog);
        break;
    }
    if (details.columns.empty())
        throw Error(errc::element_not_found,
            "no table or view " + details.owner.toStdString() + "." + details.table.toStdString());
    read_part(details, QStringLiteral("The row count"), [&] { details.rows = row_count(database, owner, table); });
    return details;
}

QStringList views_of(const Ref<Dispatch>& database, Dialect dialect, const QString& owner)
{
    Rows rows;
    if (dialect == Dialect::Sqlite)
        rows = fetch(database,
            QStringLiteral("select name from %1.sqlite_schema where type = 'view' order by name")
                .arg(quoted(database, owner)));
    else if (dialect == Dialect::Postgres)
        // The dictionary's columns cover views as well as tables, by the names the tree shows.
        rows = fetch(database,
            QStringLiteral("select distinct table_name from all_tab_columns where owner = :1 and table_name not in"
                           " (select table_name from all_tables where owner = :2) order by table_name"),
            owner, owner);
    QStringList views;
    for (const auto& row : rows)
        views << row[0];
    return views;
}

}
