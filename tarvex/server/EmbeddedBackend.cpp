#include "EmbeddedBackend.h"

#include "Values.h"
#include "tarvex/engine/Names.h"

namespace tarvex::server {

Rows EmbeddedBackend::query(std::string_view sql, std::span<const engine::BindValue> binds)
{
    auto statement = m_connection->query(sql, binds);
    Rows rows;
    int columns = statement.column_count();
    for (int i = 0; i < columns; ++i)
        rows.names.push_back(vyn::from_utf8(statement.column_name(i)));
    while (statement.step()) {
        for (int i = 0; i < columns; ++i)
            rows.cells.push_back(column_value(statement, i));
        ++rows.count;
    }
    return rows;
}

Outcome EmbeddedBackend::execute(std::string_view sql, std::span<const engine::BindValue> binds)
{
    return m_connection->execute(sql, binds);
}

engine::ObjectDescription EmbeddedBackend::describe(std::string_view name)
{
    return m_connection->describe(name);
}

std::string EmbeddedBackend::quoted_name(std::string_view shown)
{
    return engine::sql_name(shown);
}

}
