#pragma once

// The rows of a dynaset as it walks them.

#include "Backend.h"
#include "vyn/runtime/String.h"
#include "vyn/runtime/Variant.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvex::server {

// Reads a query's rows a batch at a time as they are asked for. While the result is small every
// row stays held; past that, only the rows from the one asked for on, so a forward walk of any
// length holds a bounded number. A row before the held ones (going back to the first) runs the
// query again and reads up to it. Every row stays held where the statement must not run again.
class RowWindow {
public:
    // Runs the query and reads its first batch; raises what the backend raises.
    RowWindow(std::shared_ptr<Backend> backend, std::string sql, std::vector<backend::BindValue> binds);

    const std::vector<vyn::String>& names() const noexcept { return m_names; }
    std::size_t columns() const noexcept { return m_names.size(); }

    // Whether the result has row `row` (from 0), reading up to it.
    bool has(std::size_t row);
    // A cell of a row for which has() was true, before any other row was asked for.
    const vyn::Variant& cell(std::size_t row, std::size_t column) const;
    // The number of rows: reads to the end, keeping row `current` and those after it while they
    // are few.
    std::size_t count(std::size_t current);

private:
    void restart();
    // Reads the next batch; keeps its rows when they follow the held ones and `keep` allows.
    bool read_batch(bool keep);
    void drop_before(std::size_t row);
    bool held(std::size_t row) const noexcept { return row >= m_first && row < m_first + m_held; }
    // Whether rows behind the one asked for are let go before the next batch is read.
    bool lets_rows_go() const noexcept;

    std::shared_ptr<Backend> m_backend;
    std::string m_sql;
    std::vector<backend::BindValue> m_binds;
    std::unique_ptr<RowStream> m_stream;
    std::vector<vyn::String> m_names;
    // The held rows: m_held rows from row m_first on, row after row.
    backend::CellBuffer m_cells;
    std::size_t m_first = 0;
    std::size_t m_held = 0;
    // The number of the next row the stream gives; the total once it ended.
    std::size_t m_next = 0;
    bool m_ended = false;
};

}
