#include "Backend.h"

#include <algorithm>

namespace tarvex::server {

namespace {

// Rows a backend read at once, handed out a batch at a time.
class ReadRows final : public RowStream {
public:
    explicit ReadRows(Rows rows)
        : m_rows(std::move(rows))
    {
    }

    const std::vector<vyn::String>& names() const noexcept override { return m_rows.names; }

    std::size_t read(std::vector<vyn::Variant>& cells, std::size_t limit) override
    {
        auto count = std::min(limit, m_rows.count - m_next);
        auto first = m_rows.cells.begin() + static_cast<std::ptrdiff_t>(m_next * m_rows.columns());
        cells.insert(cells.end(), std::make_move_iterator(first),
            std::make_move_iterator(first + static_cast<std::ptrdiff_t>(count * m_rows.columns())));
        m_next += count;
        return count;
    }

    // The rows are all held already, and the statement, of any kind, ran once.
    bool runs_again() const noexcept override { return false; }

private:
    Rows m_rows;
    std::size_t m_next = 0;
};

}

std::unique_ptr<RowStream> Backend::open_rows(std::string_view sql, std::span<const engine::BindValue> binds)
{
    return std::make_unique<ReadRows>(query(sql, binds));
}

void Backend::raise_if_timed_out(const engine::EngineError&) const { }

}
