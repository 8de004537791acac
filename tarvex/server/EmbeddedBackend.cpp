#include "EmbeddedBackend.h"

#include "Values.h"
#include "tarvex/engine/Names.h"

#include <limits>

namespace tarvex::server {

namespace {

// A statement's rows, stepped as they are read; the statement holds a read of the database open
// until it ends.
class SteppedRows final : public RowStream {
public:
    explicit SteppedRows(engine::Statement statement)
        : m_statement(std::move(statement))
    {
        for (int i = 0; i < m_statement.column_count(); ++i)
            m_names.push_back(vyn::from_utf8(m_statement.column_name(i)));
    }

    const std::vector<vyn::String>& names() const noexcept override { return m_names; }

    // A statement that writes (INSERT ... RETURNING and the like) would write again.
    bool runs_again() const noexcept override { return m_statement.reads_only(); }

    std::size_t read(backend::CellBuffer& cells, std::size_t limit) override
    {
        int columns = static_cast<int>(m_names.size());
        std::size_t rows = 0;
        // A statement stepped past its last row would run again from the start.
        while (rows < limit && !m_done) {
            m_done = !m_statement.step();
            if (m_done)
                break;
            for (int i = 0; i < columns; ++i)
                read_column(m_statement, i, cells.next());
            ++rows;
        }
        return rows;
    }

private:
    engine::Statement m_statement;
    std::vector<vyn::String> m_names;
    bool m_done = false;
};

}

Rows EmbeddedBackend::query(std::string_view sql, std::span<const backend::BindValue> binds)
{
    auto stream = open_rows(sql, binds);
    Rows rows { stream->names(), {}, 0 };
    backend::CellBuffer cells;
    while (auto read = stream->read(cells, std::numeric_limits<std::size_t>::max()))
        rows.count += read;
    rows.cells = std::move(cells).take();
    return rows;
}

std::unique_ptr<RowStream> EmbeddedBackend::open_rows(std::string_view sql, std::span<const backend::BindValue> binds)
{
    return std::make_unique<SteppedRows>(m_connection->query(sql, binds));
}

Outcome EmbeddedBackend::execute(std::string_view sql, std::span<const backend::BindValue> binds)
{
    return m_connection->execute(sql, binds);
}

backend::ObjectDescription EmbeddedBackend::describe(std::string_view name)
{
    return m_connection->describe(name);
}

std::string EmbeddedBackend::quoted_name(std::string_view shown)
{
    return engine::sql_name(shown);
}

}
