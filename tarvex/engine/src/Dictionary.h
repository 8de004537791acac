#pragma once

// The dictionary views over the tables of the attached schemas: all_tables, all_tab_columns,
// all_constraints and all_cons_columns, kept as TEMP tables built from SQLite's own definitions
// (table_info, foreign_key_list, index_list and the CHECK clauses of the CREATE TABLE text).

#include "Sqlite.h"

#include <cstdint>
#include <string>

namespace tarvex::engine {

class Dictionary {
public:
    // Creates the TEMP tables and views on `db`.
    explicit Dictionary(sqlite3* db);

    // Replaces the rows of one schema; `rank` orders schemas (the owner's user id). Returns the
    // number of tables the schema holds.
    std::int64_t rebuild(const std::string& schema, std::int64_t rank);

private:
    struct TableKey {
        std::int64_t rank;
        std::int64_t seq;
        const std::string& owner;
        const std::string& table;
    };
    struct Constraint {
        std::string name;
        const char* type;
        std::string condition;
        std::vector<std::string> columns;
    };

    void add_table(const TableKey& key, const std::string& sql);
    std::vector<std::string> add_columns(const TableKey& key, std::vector<std::string>& primary_key);
    void add_foreign_keys(const TableKey& key, std::vector<Constraint>& constraints);
    void add_unique_keys(const TableKey& key, std::vector<Constraint>& constraints);
    void add_constraint(const TableKey& key, std::int64_t seq, const Constraint& constraint);

    sqlite3* m_db = nullptr;
    Stmt m_delete_tables;
    Stmt m_delete_views;
    Stmt m_delete_columns;
    Stmt m_delete_constraints;
    Stmt m_delete_cons_columns;
    Stmt m_insert_table;
    Stmt m_insert_view;
    Stmt m_insert_column;
    Stmt m_insert_constraint;
    Stmt m_insert_cons_column;
    Stmt m_table_info;
    Stmt m_foreign_keys;
    Stmt m_index_list;
    Stmt m_index_info;
};

}
