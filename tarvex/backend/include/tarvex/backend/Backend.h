#pragma once

// The seam between the server's automation objects and the database that holds the data: one
// logged-in session of a backend. The embedded engine is one backend, a PostgreSQL server and any
// ODBC data source others.

#include "tarvex/backend/BackendError.h"
#include "tarvex/backend/CellBuffer.h"
#include "tarvex/backend/Objects.h"
#include "tarvex/backend/Values.h"
#include "vyn/runtime/String.h"
#include "vyn/runtime/Variant.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tarvex::backend {

// Every row of one query as automation values, row after row.
struct Rows {
    std::vector<vyn::String> names;
    std::vector<vyn::Variant> cells;
    std::size_t count = 0;

    std::size_t columns() const noexcept { return names.size(); }
};

// The rows of one query as they are read, a batch at a time.
class RowStream {
public:
    virtual ~RowStream() = default;
    virtual const std::vector<vyn::String>& names() const noexcept = 0;
    // Appends the cells of up to `limit` further rows to `cells`, row after row; returns how many
    // rows it read, 0 past the last.
    virtual std::size_t read(CellBuffer& cells, std::size_t limit) = 0;
    // Whether the statement may run again to read its rows again: false where running it again
    // could change data twice, or where every row is in memory anyway.
    virtual bool runs_again() const noexcept { return true; }
};

// Rows a backend read at once, handed out a batch at a time.
class ReadRows final : public RowStream {
public:
    explicit ReadRows(Rows rows)
        : m_rows(std::move(rows))
    {
    }

    const std::vector<vyn::String>& names() const noexcept override { return m_rows.names; }

    std::size_t read(CellBuffer& cells, std::size_t limit) override
    {
        auto count = std::min(limit, m_rows.count - m_next);
        auto first = m_next * m_rows.columns();
        for (auto cell = first; cell < first + count * m_rows.columns(); ++cell)
            cells.push_back(std::move(m_rows.cells[cell]));
        m_next += count;
        return count;
    }

    // The rows are all held already, and the statement, of any kind, ran once.
    bool runs_again() const noexcept override { return false; }

private:
    Rows m_rows;
    std::size_t m_next = 0;
};

// What a statement that returns no rows gives back: the number of rows it changed, or, for a
// routine call, every argument's value after the call in the order of the arguments, then a
// function's result where its description says "has result".
using Outcome = std::variant<std::int64_t, std::vector<vyn::Variant>>;

class Backend {
public:
    virtual ~Backend() = default;

    // Every row of one row-returning statement with its values for :1, :2, ...; a CALL of a
    // function gives its rows where the backend can run one.
    virtual Rows query(std::string_view sql, std::span<const BindValue> binds) = 0;
    // The rows of one row-returning statement, read as they are asked for. The backend lives while
    // the stream does. By default every row is read at once.
    virtual std::unique_ptr<RowStream> open_rows(std::string_view sql, std::span<const BindValue> binds)
    {
        return std::make_unique<ReadRows>(query(sql, binds));
    }
    // One statement of any other kind; "CALL OWNER.PACKAGE.PROCEDURE(:1, ...)" calls a procedure
    // where the backend can run one and is refused with cannot_run_procedures where it cannot.
    virtual Outcome execute(std::string_view sql, std::span<const BindValue> binds) = 0;
    // The object named "NAME" or "OWNER.NAME": the user's own first, then any user's. Raises
    // unknown_object.
    virtual ObjectDescription describe(std::string_view name) = 0;
    // A name as the catalog shows it, written so that this backend's SQL reads that object:
    // unchanged where it needs no quotes.
    virtual std::string quoted_name(std::string_view shown) = 0;

    // The longest one call of the host may run a statement or read rows (zero: no limit); past
    // it the statement stops with time_limit_passed.
    virtual void set_time_limit(std::chrono::milliseconds limit) = 0;
    virtual std::chrono::milliseconds time_limit() const noexcept = 0;
    // Stops what a call of another thread runs now with statement_cancelled; nothing when no
    // call runs. Safe from any thread.
    virtual void cancel() noexcept = 0;
    // A call of the host begins and ends: the time limit counts from the outermost begin.
    virtual void begin_call() = 0;
    virtual void end_call() noexcept = 0;
    // Raises time_limit_passed where `failure`, raised inside a call, is the cancel the backend
    // made when the call ran past its time limit.
    virtual void raise_if_timed_out(const BackendError& /*failure*/) const { }
};

// Runs `run` as one call of the host on `backend`: the time limit counts from its start.
template<class Run>
decltype(auto) within_call(Backend& backend, Run&& run)
{
    struct Call {
        Backend& backend;
        explicit Call(Backend& b)
            : backend(b)
        {
            backend.begin_call();
        }
        ~Call() { backend.end_call(); }
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;
    } call(backend);
    try {
        return run();
    } catch (const BackendError& failure) {
        backend.raise_if_timed_out(failure);
        throw;
    }
}

}
