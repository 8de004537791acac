#pragma once

#include "Sqlite.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace tarvex::engine {

// The statements that read one schema's definitions on one SQLite connection: its version, its
// tables and views, and a table's columns, foreign keys and unique indexes. Valid while the
// connection has the schema under that name.
class SchemaRead {
public:
    SchemaRead(sqlite3* db, std::string schema);

    const std::string& schema() const noexcept { return m_schema; }

    // The schema's version, which changes with every change of its definitions.
    [[nodiscard]] std::int64_t version();
    // type, name and sql of every table and view in creation order, SQLite's own left out.
    Stmt& objects() noexcept { return m_objects; }
    // name, type and pk of a table's columns, generated ones too, in definition order.
    Stmt& columns(std::string_view table);
    // id, from, table and to of a table's foreign keys, the last defined first.
    Stmt& foreign_keys(std::string_view table);
    // The names of a table's unique indexes made by a UNIQUE clause or statement, the newest first.
    Stmt& unique_indexes(std::string_view table);
    // The column names of an index in key order.
    Stmt& index_columns(std::string_view index);

private:
    std::string m_schema;
    Stmt m_version;
    Stmt m_objects;
    Stmt m_columns;
    Stmt m_foreign_keys;
    Stmt m_unique_indexes;
    Stmt m_index_columns;
};

}
