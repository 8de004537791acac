#pragma once

// A query's rows read from the server one at a time (libpq's single-row mode) as they are asked
// for, so that a forward read of any length holds a bounded number of them.

#include "CallWatch.h"
#include "tarvex/backend/Backend.h"
#include "tarvex/backend/BackendError.h"

#include <libpq-fe.h>

#include <optional>
#include <string>
#include <vector>

namespace tarvex::postgres {

// While its rows are still being read, the result holds the session's connection: `reading`
// (the session's own record of it) points to it. Before the session sends another statement it
// has that result read every row left into memory (hold_rest), so the statement runs and the
// dynaset keeps its rows, as the server gave them, without running its query again.
class StreamedRows final : public backend::RowStream {
public:
    // The rows of the statement just sent on `connection` in single-row mode; `names` are its
    // columns, from its description.
    StreamedRows(
        PGconn* connection, StreamedRows*& reading, CallWatch& watch, std::vector<vyn::String> names, std::string sql);
    // A result left before its end is cancelled on the server and the rest thrown away.
    ~StreamedRows() override;
    StreamedRows(const StreamedRows&) = delete;
    StreamedRows& operator=(const StreamedRows&) = delete;

    const std::vector<vyn::String>& names() const noexcept override { return m_names; }
    std::size_t read(backend::CellBuffer& cells, std::size_t limit) override;

    // Reads every row left into memory, so that the connection is free for another statement;
    // raises what stops it (a cancel, the time limit of the call that needs the connection).
    void hold_rest();
    // The rows could not all be read: the next read raises `failure` (and the dynaset reading
    // them runs its query again on the read after).
    void stop_with(backend::BackendError failure) { m_failure = std::move(failure); }

private:
    // Appends the next row's cells; false at the end.
    bool read_row(backend::CellBuffer& cells);
    std::size_t give_held(backend::CellBuffer& cells, std::size_t limit);
    // Reads what is left of the statement's results, so that the connection takes statements again.
    void finish() noexcept;

    PGconn* m_connection;
    StreamedRows*& m_reading;
    CallWatch& m_watch;
    std::vector<vyn::String> m_names;
    std::string m_sql;
    bool m_on_connection = true;
    // Rows read ahead for another statement, given before any further one.
    backend::CellBuffer m_held;
    std::size_t m_held_given = 0;
    std::optional<backend::BackendError> m_failure;
};

}
