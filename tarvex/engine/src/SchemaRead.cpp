#include "SchemaRead.h"

#include <fmt/format.h>

#include <utility>

namespace tarvex::engine {

SchemaRead::SchemaRead(sqlite3* db, std::string schema)
    : m_schema(std::move(schema))
{
    // The schema name cannot be bound in a FROM clause or a PRAGMA; it is quoted as an identifier.
    auto name = quoted_identifier(m_schema);
    m_version = Stmt(db, fmt::format("PRAGMA {}.schema_version", name));
    m_objects = Stmt(db,
        fmt::format("SELECT type, name, sql FROM {}.sqlite_schema WHERE type IN ('table', 'view') "
                    "AND name NOT LIKE 'sqlite!_%' ESCAPE '!' ORDER BY rowid",
            name));
    // Hidden columns of virtual tables are not the table's own.
    m_columns = Stmt(db, "SELECT name, type, pk FROM pragma_table_xinfo(?1, ?2) WHERE hidden <> 1 ORDER BY cid");
    m_foreign_keys
        = Stmt(db, "SELECT id, \"from\", \"table\", \"to\" FROM pragma_foreign_key_list(?1, ?2) ORDER BY id DESC, seq");
    m_unique_indexes = Stmt(db, "SELECT name FROM pragma_index_list(?1, ?2) WHERE origin = 'u' ORDER BY seq DESC");
    m_index_columns = Stmt(db, "SELECT name FROM pragma_index_info(?1, ?2) ORDER BY seqno");
}

std::int64_t SchemaRead::version()
{
    return m_version.scalar();
}

Stmt& SchemaRead::columns(std::string_view table)
{
    return m_columns.bind(1, table).bind(2, m_schema);
}

Stmt& SchemaRead::foreign_keys(std::string_view table)
{
    return m_foreign_keys.bind(1, table).bind(2, m_schema);
}

Stmt& SchemaRead::unique_indexes(std::string_view table)
{
    return m_unique_indexes.bind(1, table).bind(2, m_schema);
}

Stmt& SchemaRead::index_columns(std::string_view index)
{
    return m_index_columns.bind(1, index).bind(2, m_schema);
}

}
