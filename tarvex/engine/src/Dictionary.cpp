#include "Dictionary.h"

#include "tarvex/engine/CheckReader.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <vector>

namespace tarvex::engine {

namespace {

// Key columns first, so that rows come back in schema, creation and definition order. No index
// may order rows otherwise: each index holds only columns the lookups compare for equality, so
// that rows of one table come in key order whichever index a query walks.
constexpr const char* kDictionarySchema = R"sql(
CREATE TEMP TABLE tvx_tables(rank INTEGER, seq INTEGER, owner TEXT COLLATE NOCASE,
    table_name TEXT COLLATE NOCASE, PRIMARY KEY(rank, seq)) WITHOUT ROWID;
CREATE INDEX temp.tvx_tables_owner ON tvx_tables(owner);
CREATE TEMP TABLE tvx_views(rank INTEGER, seq INTEGER, owner TEXT COLLATE NOCASE,
    view_name TEXT COLLATE NOCASE, PRIMARY KEY(rank, seq)) WITHOUT ROWID;
CREATE TEMP TABLE tvx_columns(rank INTEGER, tseq INTEGER, column_id INTEGER, owner TEXT COLLATE NOCASE,
    table_name TEXT COLLATE NOCASE, column_name TEXT COLLATE NOCASE, data_type TEXT,
    PRIMARY KEY(rank, tseq, column_id)) WITHOUT ROWID;
CREATE INDEX temp.tvx_columns_table ON tvx_columns(owner, table_name);
CREATE TEMP TABLE tvx_constraints(rank INTEGER, tseq INTEGER, cseq INTEGER, owner TEXT COLLATE NOCASE,
    constraint_name TEXT COLLATE NOCASE, constraint_type TEXT, table_name TEXT COLLATE NOCASE,
    search_condition TEXT, PRIMARY KEY(rank, tseq, cseq)) WITHOUT ROWID;
CREATE INDEX temp.tvx_constraints_table ON tvx_constraints(owner, table_name);
CREATE TEMP TABLE tvx_cons_columns(rank INTEGER, tseq INTEGER, cseq INTEGER, position INTEGER,
    owner TEXT COLLATE NOCASE, constraint_name TEXT COLLATE NOCASE, table_name TEXT COLLATE NOCASE,
    column_name TEXT COLLATE NOCASE, PRIMARY KEY(rank, tseq, cseq, position)) WITHOUT ROWID;
CREATE INDEX temp.tvx_cons_columns_table ON tvx_cons_columns(owner, table_name, constraint_name);
CREATE TEMP VIEW all_tables AS SELECT owner, table_name FROM tvx_tables;
CREATE TEMP VIEW all_tab_columns AS
    SELECT owner, table_name, column_name, data_type, column_id FROM tvx_columns;
CREATE TEMP VIEW all_constraints AS
    SELECT owner, constraint_name, constraint_type, table_name, search_condition FROM tvx_constraints;
CREATE TEMP VIEW all_cons_columns AS
    SELECT owner, constraint_name, table_name, column_name, position FROM tvx_cons_columns;
)sql";

}

Dictionary::Dictionary(sqlite3* db)
    : m_db(db)
{
    exec(db, kDictionarySchema);
    m_delete_tables = Stmt(db, "DELETE FROM tvx_tables WHERE rank = ?1");
    m_delete_views = Stmt(db, "DELETE FROM tvx_views WHERE rank = ?1");
    m_delete_columns = Stmt(db, "DELETE FROM tvx_columns WHERE rank = ?1");
    m_delete_constraints = Stmt(db, "DELETE FROM tvx_constraints WHERE rank = ?1");
    m_delete_cons_columns = Stmt(db, "DELETE FROM tvx_cons_columns WHERE rank = ?1");
    m_insert_table = Stmt(db, "INSERT INTO tvx_tables VALUES (?1, ?2, ?3, ?4)");
    m_insert_view = Stmt(db, "INSERT INTO tvx_views VALUES (?1, ?2, ?3, ?4)");
    m_insert_column = Stmt(db, "INSERT INTO tvx_columns VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    m_insert_constraint = Stmt(db, "INSERT INTO tvx_constraints VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
    m_insert_cons_column = Stmt(db, "INSERT INTO tvx_cons_columns VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
    m_table_info = Stmt(db, "SELECT name, type, pk FROM pragma_table_info(?1, ?2) ORDER BY cid");
    m_foreign_keys = Stmt(db, "SELECT id, \"from\" FROM pragma_foreign_key_list(?1, ?2) ORDER BY id DESC, seq");
    m_index_list = Stmt(db, "SELECT name FROM pragma_index_list(?1, ?2) WHERE origin = 'u' ORDER BY seq DESC");
    m_index_info = Stmt(db, "SELECT name FROM pragma_index_info(?1, ?2) ORDER BY seqno");
}

std::int64_t Dictionary::rebuild(const std::string& schema, std::int64_t rank)
{
    for (auto* stmt :
        { &m_delete_tables, &m_delete_views, &m_delete_columns, &m_delete_constraints, &m_delete_cons_columns })
        stmt->bind(1, rank).run();
    // The schema name cannot be bound in a FROM clause; it is quoted as an identifier.
    Stmt objects(m_db,
        fmt::format("SELECT type, name, sql FROM {}.sqlite_schema WHERE type IN ('table', 'view') "
                    "AND name NOT LIKE 'sqlite!_%' ESCAPE '!' ORDER BY rowid",
            quoted_identifier(schema)));
    std::int64_t tables = 0;
    std::int64_t views = 0;
    while (objects.step()) {
        auto name = objects.text(1);
        if (objects.text(0) == "view") {
            m_insert_view.bind(1, rank).bind(2, ++views).bind(3, schema).bind(4, name).run();
            continue;
        }
        add_table(TableKey { rank, ++tables, schema, name }, objects.text(2));
    }
    return tables;
}

void Dictionary::add_table(const TableKey& key, const std::string& sql)
{
    m_insert_table.bind(1, key.rank).bind(2, key.seq).bind(3, key.owner).bind(4, key.table).run();
    std::vector<std::string> primary_key;
    auto columns = add_columns(key, primary_key);

    // Primary key first, then foreign keys, then checks, then unique keys, each in definition order.
    std::vector<Constraint> constraints;
    if (!primary_key.empty())
        constraints.push_back({ fmt::format("{}_PK", key.table), "P", {}, std::move(primary_key) });
    add_foreign_keys(key, constraints);
    int check_number = 0;
    for (auto& check : read_checks(sql, columns)) {
        auto name = check.name.empty() ? fmt::format("{}_CK{}", key.table, ++check_number) : check.name;
        constraints.push_back({ std::move(name), "C", std::move(check.expression), std::move(check.columns) });
    }
    add_unique_keys(key, constraints);
    for (std::size_t i = 0; i < constraints.size(); ++i)
        add_constraint(key, static_cast<std::int64_t>(i + 1), constraints[i]);
}

std::vector<std::string> Dictionary::add_columns(const TableKey& key, std::vector<std::string>& primary_key)
{
    std::vector<std::string> columns;
    std::vector<std::pair<std::int64_t, std::string>> key_columns;
    m_table_info.bind(1, key.table).bind(2, key.owner);
    while (m_table_info.step()) {
        auto name = m_table_info.text(0);
        auto id = static_cast<std::int64_t>(columns.size() + 1);
        m_insert_column.bind(1, key.rank).bind(2, key.seq).bind(3, id).bind(4, key.owner).bind(5, key.table);
        m_insert_column.bind(6, name).bind(7, m_table_info.text(1)).run();
        if (auto position = m_table_info.int64(2); position > 0)
            key_columns.emplace_back(position, name);
        columns.push_back(std::move(name));
    }
    std::sort(key_columns.begin(), key_columns.end());
    for (auto& [position, name] : key_columns)
        primary_key.push_back(std::move(name));
    return columns;
}

void Dictionary::add_foreign_keys(const TableKey& key, std::vector<Constraint>& constraints)
{
    // SQLite numbers foreign keys from the last one defined.
    m_foreign_keys.bind(1, key.table).bind(2, key.owner);
    std::int64_t current = -1;
    int number = 0;
    while (m_foreign_keys.step()) {
        if (auto id = m_foreign_keys.int64(0); id != current) {
            current = id;
            constraints.push_back({ fmt::format("{}_FK{}", key.table, ++number), "R", {}, {} });
        }
        constraints.back().columns.push_back(m_foreign_keys.text(1));
    }
}

void Dictionary::add_unique_keys(const TableKey& key, std::vector<Constraint>& constraints)
{
    // index_list lists the newest index first.
    std::vector<std::string> indexes;
    m_index_list.bind(1, key.table).bind(2, key.owner);
    while (m_index_list.step())
        indexes.push_back(m_index_list.text(0));
    int number = 0;
    for (const auto& index : indexes) {
        Constraint unique { fmt::format("{}_UK{}", key.table, ++number), "U", {}, {} };
        m_index_info.bind(1, index).bind(2, key.owner);
        while (m_index_info.step())
            unique.columns.push_back(m_index_info.text(0));
        constraints.push_back(std::move(unique));
    }
}

void Dictionary::add_constraint(const TableKey& key, std::int64_t seq, const Constraint& constraint)
{
    m_insert_constraint.bind(1, key.rank).bind(2, key.seq).bind(3, seq).bind(4, key.owner);
    m_insert_constraint.bind(5, constraint.name).bind(6, std::string_view(constraint.type)).bind(7, key.table);
    if (constraint.condition.empty())
        m_insert_constraint.bind(8, BindValue {});
    else
        m_insert_constraint.bind(8, constraint.condition);
    m_insert_constraint.run();
    std::int64_t position = 0;
    for (const auto& column : constraint.columns) {
        m_insert_cons_column.bind(1, key.rank).bind(2, key.seq).bind(3, seq).bind(4, ++position);
        m_insert_cons_column.bind(5, key.owner).bind(6, constraint.name).bind(7, key.table).bind(8, column).run();
    }
}

}
