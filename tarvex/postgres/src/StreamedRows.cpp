#include "StreamedRows.h"

#include "Cells.h"
#include "Libpq.h"

namespace tarvex::postgres {

StreamedRows::StreamedRows(
    PGconn* connection, StreamedRows*& reading, CallWatch& watch, std::vector<vyn::String> names, std::string sql)
    : m_connection(connection)
    , m_reading(reading)
    , m_watch(watch)
    , m_names(std::move(names))
    , m_sql(std::move(sql))
{
    m_reading = this;
}

StreamedRows::~StreamedRows()
{
    if (!m_on_connection)
        return;
    m_watch.cancel_now();
    finish();
}

std::size_t StreamedRows::read(backend::CellBuffer& cells, std::size_t limit)
{
    if (m_failure)
        throw *m_failure;
    auto rows = give_held(cells, limit);
    while (rows < limit && m_on_connection && read_row(cells))
        ++rows;
    return rows;
}

void StreamedRows::hold_rest()
{
    while (m_on_connection && read_row(m_held)) { }
}

bool StreamedRows::read_row(backend::CellBuffer& cells)
{
    ResultHandle result(PQgetResult(m_connection));
    auto status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status == PGRES_SINGLE_TUPLE) {
        append_row(result.get(), 0, cells);
        return true;
    }
    finish();
    if (status != PGRES_TUPLES_OK)
        checked(m_connection, result.release(), PGRES_TUPLES_OK, m_sql);
    return false;
}

std::size_t StreamedRows::give_held(backend::CellBuffer& cells, std::size_t limit)
{
    auto columns = m_names.size();
    if (columns == 0 || m_held_given == m_held.size())
        return 0;
    auto rows = std::min(limit, (m_held.size() - m_held_given) / columns);
    for (auto last = m_held_given + rows * columns; m_held_given < last; ++m_held_given)
        cells.push_back(std::move(m_held[m_held_given]));
    if (m_held_given == m_held.size()) {
        m_held.truncate(0);
        m_held_given = 0;
    }
    return rows;
}

void StreamedRows::finish() noexcept
{
    while (PGresult* left = PQgetResult(m_connection))
        PQclear(left);
    end_pipeline(m_connection);
    m_on_connection = false;
    if (m_reading == this)
        m_reading = nullptr;
}

}
