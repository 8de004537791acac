#include "RowWindow.h"

namespace tarvex::server {

namespace {

// Rows read from the backend at a time.
constexpr std::size_t kBatchRows = 256;
// Cells held from the first row on before rows behind the walk are let go: every catalog
// listing of a browser fits, so walking one again never runs its query again.
constexpr std::size_t kKeptCells = 64 * 1024;

}

RowWindow::RowWindow(std::shared_ptr<Backend> backend, std::string sql, std::vector<backend::BindValue> binds)
    : m_backend(std::move(backend))
    , m_sql(std::move(sql))
    , m_binds(std::move(binds))
{
    within_call(*m_backend, [&] {
        m_stream = m_backend->open_rows(m_sql, m_binds);
        m_names = m_stream->names();
        read_batch(true);
    });
}

bool RowWindow::has(std::size_t row)
{
    if (held(row))
        return true;
    if (m_ended && row >= m_next)
        return false;
    within_call(*m_backend, [&] {
        if (row < m_next || !m_stream)
            restart();
        while (row >= m_next && !m_ended) {
            if (lets_rows_go())
                drop_before(row);
            read_batch(true);
        }
    });
    return held(row);
}

const vyn::Variant& RowWindow::cell(std::size_t row, std::size_t column) const
{
    return m_cells[(row - m_first) * columns() + column];
}

std::size_t RowWindow::count(std::size_t current)
{
    if (m_ended)
        return m_next;
    within_call(*m_backend, [&] {
        if (!m_stream)
            restart();
        while (!m_ended) {
            if (lets_rows_go())
                drop_before(current);
            read_batch(m_first + m_held == m_next && !lets_rows_go());
        }
    });
    return m_next;
}

void RowWindow::restart()
{
    m_stream.reset();
    m_cells.truncate(0);
    m_first = m_held = m_next = 0;
    m_ended = false;
    m_stream = m_backend->open_rows(m_sql, m_binds);
}

bool RowWindow::read_batch(bool keep)
{
    auto before = m_cells.size();
    std::size_t rows = 0;
    try {
        rows = m_stream->read(m_cells, kBatchRows);
    } catch (...) {
        // The statement cannot go on from where it stopped: the next read runs it again.
        m_cells.truncate(before);
        m_stream.reset();
        throw;
    }
    if (rows == 0) {
        m_ended = true;
        m_stream.reset();
        return false;
    }
    m_next += rows;
    if (keep)
        m_held += rows;
    else
        m_cells.truncate(before);
    return true;
}

void RowWindow::drop_before(std::size_t row)
{
    if (row <= m_first)
        return;
    auto dropped = std::min(row, m_first + m_held) - m_first;
    m_cells.drop_front(dropped * columns());
    m_first += dropped;
    m_held -= dropped;
    if (m_held == 0)
        m_first = m_next;
}

bool RowWindow::lets_rows_go() const noexcept
{
    // Once rows were let go the walk is a long one: from then on only the current batch is held,
    // and its cells stay in cache.
    bool long_walk = m_first > 0 || m_cells.size() >= kKeptCells;
    return long_walk && m_stream && m_stream->runs_again();
}

}
