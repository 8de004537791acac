#include "vyn/studio/Statement.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <numeric>

namespace vyn::studio {

namespace {

// Words reserved by SQLite, PostgreSQL or standard SQL: a name spelt like one needs quotes.
const QSet<QString>& reserved_words()
{
    // Filled on the first call and shared afterwards. The words are upper case and the lookup is
    // exact, which is enough because sql_identifier() quotes a name with lower-case letters
    // anyway.
    static const QSet<QString> words = [] {
        QSet<QString> set;
        for (const auto* word :
            { "ABORT", "ACTION", "ADD", "AFTER", "ALL", "ALTER", "ALWAYS", "ANALYSE", "ANALYZE", "AND", "ANY", "ARRAY",
                "AS", "ASC", "ASYMMETRIC", "ATTACH", "AUTHORIZATION", "AUTOINCREMENT", "BEFORE", "BEGIN", "BETWEEN",
                "BINARY", "BOTH", "BY", "CASCADE", "CASE", "CAST", "CHECK", "COLLATE", "COLLATION", "COLUMN", "COMMIT",
                "CONCURRENTLY", "CONFLICT", "CONNECT", "CONSTRAINT", "CREATE", "CROSS", "CURRENT", "CURRENT_CATALOG",
                "CURRENT_DATE", "CURRENT_ROLE", "CURRENT_SCHEMA", "CURRENT_TIME", "CURRENT_TIMESTAMP", "CURRENT_USER",
                "DATABASE", "DEFAULT", "DEFERRABLE", "DEFERRED", "DELETE", "DESC", "DETACH", "DISTINCT", "DO", "DROP",
                "EACH", "ELSE", "END", "ESCAPE", "EXCEPT", "EXCLUDE", "EXCLUSIVE", "EXISTS", "EXPLAIN", "FAIL", "FALSE",
                "FETCH", "FILTER", "FIRST", "FOLLOWING", "FOR", "FOREIGN", "FREEZE", "FROM", "FULL", "GENERATED",
                "GLOB", "GRANT", "GROUP", "GROUPS", "HAVING", "IF", "IGNORE", "ILIKE", "IMMEDIATE", "IN", "INDEX",
                "INDEXED", "INITIALLY", "INNER", "INSERT", "INSTEAD", "INTERSECT", "INTO", "IS", "ISNULL", "JOIN",
                "KEY", "LAST", "LATERAL", "LEADING", "LEFT", "LIKE", "LIMIT", "LOCALTIME", "LOCALTIMESTAMP", "MATCH",
                "MATERIALIZED", "NATURAL", "NO", "NOT", "NOTHING", "NOTNULL", "NULL", "NULLS", "OF", "OFFSET", "ON",
                "ONLY", "OR", "ORDER", "OTHERS", "OUTER", "OVER", "OVERLAPS", "PARTITION", "PLACING", "PLAN", "PRAGMA",
                "PRECEDING", "PRIMARY", "QUERY", "RAISE", "RANGE", "RECURSIVE", "REFERENCES", "REGEXP", "REINDEX",
                "RELEASE", "RENAME", "REPLACE", "RESTRICT", "RETURNING", "RIGHT", "ROLLBACK", "ROW", "ROWS",
                "SAVEPOINT", "SELECT", "SESSION_USER", "SET", "SIMILAR", "SOME", "SYMMETRIC", "TABLE", "TABLESAMPLE",
                "TEMP", "TEMPORARY", "THEN", "TIES", "TO", "TRAILING", "TRANSACTION", "TRIGGER", "TRUE", "UNBOUNDED",
                "UNION", "UNIQUE", "UPDATE", "USER", "USING", "VACUUM", "VALUES", "VARIADIC", "VERBOSE", "VIEW",
                "VIRTUAL", "WHEN", "WHERE", "WINDOW", "WITH", "WITHOUT" })
            set.insert(QString::fromLatin1(word));
        return set;
    }();
    return words;
}

QString qualified_table(const PickedTable& table)
{
    return sql_identifier(table.owner) + QLatin1Char('.') + sql_identifier(table.table);
}

QString qualified_column(const PickedTable& table, const QString& column)
{
    return qualified_table(table) + QLatin1Char('.') + sql_identifier(column);
}

// The shortest name that tells a column of several tables apart, for the grid's header: the
// column's own where no other ticked table has one so named, TABLE_COLUMN where no other ticked
// table of that name has it, OWNER_TABLE_COLUMN otherwise.
QString column_label(const std::vector<PickedTable>& pick, const PickedTable& table, const QString& column)
{
    auto count = [&](auto same_table) {
        return std::count_if(pick.begin(), pick.end(),
            [&](const PickedTable& other) { return same_table(other) && other.columns.contains(column); });
    };
    if (count([](const PickedTable&) { return true; }) == 1)
        return column;
    if (count([&](const PickedTable& other) { return other.table == table.table; }) == 1)
        return table.table + QLatin1Char('_') + column;
    return table.owner + QLatin1Char('_') + table.table + QLatin1Char('_') + column;
}

QString select_list(const std::vector<PickedTable>& pick)
{
    QStringList items;
    for (const auto& table : pick)
        for (const auto& column : table.columns) {
            if (pick.size() == 1) {
                items << sql_identifier(column);
                continue;
            }
            auto label = column_label(pick, table, column);
            items << qualified_column(table, column) + QLatin1Char(' ') + sql_identifier(label);
        }
    return items.join(QStringLiteral(", "));
}

QString names_of(const std::vector<PickedTable>& pick, const std::vector<std::size_t>& tables)
{
    QStringList names;
    for (auto index : tables)
        names << pick[index].owner + QLatin1Char('.') + pick[index].table;
    return names.join(QStringLiteral(", "));
}

QString join_condition(const std::vector<PickedTable>& pick, const ForeignKeyLink& link)
{
    QStringList terms;
    // Columns pair up by position, so a key of two columns gives two terms joined by AND. The
    // shorter list ends the loop, which keeps both indexes in range.
    for (qsizetype i = 0; i < link.from_columns.size() && i < link.to_columns.size(); ++i)
        terms << qualified_column(pick[link.to], link.to_columns[i]) + QStringLiteral(" = ")
                + qualified_column(pick[link.from], link.from_columns[i]);
    return terms.join(QStringLiteral(" AND "));
}

// The FROM clause: the first table, then each other one joined on the one link that ties it to
// the tables before it. The links must form a tree over the pick: a missing link leaves a table
// unreachable, a second one gives two ways to join.
Statement joined(const std::vector<PickedTable>& pick, const std::vector<ForeignKeyLink>& links, QString select)
{
    auto cross = QStringLiteral("SELECT %1\nFROM %2");
    QStringList tables;
    for (const auto& table : pick)
        tables << qualified_table(table);
    // Made up front because it serves three ways out: the answer for a single table, and the
    // fallback when the links are too many or leave a table out.
    auto cross_product = cross.arg(select, tables.join(QStringLiteral(", ")));
    if (pick.size() < 2)
        return { cross_product, {} };

    std::vector<ForeignKeyLink> between;
    std::copy_if(links.begin(), links.end(), std::back_inserter(between), [&](const ForeignKeyLink& link) {
        // A table's link to itself joins nothing new, and an index beyond the pick would overrun
        // the vectors below.
        return link.from != link.to && link.from < pick.size() && link.to < pick.size();
    });
    // A tree over n tables has n - 1 links: three tables take two, so a third link between them
    // means a second path.
    if (between.size() > pick.size() - 1)
        return { cross_product,
            QStringLiteral("Several foreign-key paths link %1: the tables stay a cross product; join them as you mean.")
                .arg(names_of(pick, [&] {
                    std::vector<std::size_t> all(pick.size());
                    std::iota(all.begin(), all.end(), 0);
                    return all;
                }())) };

    std::vector<bool> reached(pick.size(), false);
    reached[0] = true;
    QString from = tables[0];
    bool grew = true;
    while (grew) {
        grew = false;
        for (const auto& link : between) {
            // Equal flags mean that both ends are joined already or that neither is yet. With the
            // links 1-2 and 0-1, the first pass skips 1-2 and joins table 1; the second pass joins
            // table 2 by way of 1-2; the third adds nothing and ends the loop.
            if (reached[link.from] == reached[link.to])
                continue;
            auto added = reached[link.from] ? link.to : link.from;
            reached[added] = true;
            from += QStringLiteral("\nJOIN %1 ON %2")
                        .arg(tables[static_cast<qsizetype>(added)], join_condition(pick, link));
            grew = true;
        }
    }
    std::vector<std::size_t> unreached;
    for (std::size_t i = 0; i < pick.size(); ++i)
        if (!reached[i])
            unreached.push_back(i);
    // The count alone does not prove a tree: two links between tables 0 and 1 of three pass the
    // check above, yet table 2 stays unreached and is named here.
    if (!unreached.empty())
        return { cross_product,
            QStringLiteral("No foreign key links %1 with the other tables: the tables stay a cross product.")
                .arg(names_of(pick, unreached)) };
    // Both texts go into one arg() call, so a %1 or %2 inside a quoted name is not taken for a
    // placeholder.
    return { QStringLiteral("SELECT %1\nFROM %2").arg(select, from), {} };
}

}

bool is_reserved_word(const QString& word)
{
    return reserved_words().contains(word.toUpper());
}

QString sql_identifier(const QString& name)
{
    // ORDERS stays bare; orders, ORDER and 2ND get quotes, for a lower-case letter, a reserved
    // word and a leading digit.
    static const QRegularExpression plain(QStringLiteral("^[A-Z_][A-Z0-9_]*$"));
    if (plain.match(name).hasMatch() && !reserved_words().contains(name))
        return name;
    // A copy, since replace() changes the string in place.
    auto inner = name;
    return QLatin1Char('"') + inner.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

Statement build_statement(const std::vector<PickedTable>& pick, const std::vector<ForeignKeyLink>& links)
{
    auto select = select_list(pick);
    // Nothing ticked gives neither text nor note.
    if (select.isEmpty())
        return {};
    return joined(pick, links, select);
}

}
