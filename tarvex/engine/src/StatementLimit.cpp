#include "tarvex/engine/StatementLimit.h"

#include "Sqlite.h"
#include "tarvex/ServerErrors.h"
#include "tarvex/engine/EngineError.h"

#include <fmt/format.h>

namespace tarvex::engine {

namespace {

// How many virtual machine instructions SQLite runs between two looks at the clock and the
// cancel flag: a few microseconds of work.
constexpr int kInstructionsBetweenChecks = 1000;

}

void StatementLimit::cancel() noexcept
{
    if (m_running.load())
        m_cancel.store(true);
}

void StatementLimit::watch(sqlite3* db) noexcept
{
    if (m_watched == db)
        return;
    sqlite().progress_handler(db, kInstructionsBetweenChecks, &StatementLimit::on_progress, this);
    m_watched = db;
}

void StatementLimit::begin_call() noexcept
{
    if (m_depth++ > 0)
        return;
    m_stop = Stop::none;
    m_deadline = std::chrono::steady_clock::now() + m_limit;
    m_cancel.store(false);
    m_running.store(true);
}

void StatementLimit::end_call() noexcept
{
    if (--m_depth > 0)
        return;
    m_running.store(false);
    m_cancel.store(false);
}

int StatementLimit::on_progress(void* self) noexcept
{
    return static_cast<StatementLimit*>(self)->should_stop() ? 1 : 0;
}

bool StatementLimit::should_stop() noexcept
{
    if (!m_running.load(std::memory_order_relaxed))
        return false;
    if (m_cancel.load(std::memory_order_relaxed))
        m_stop = Stop::cancelled;
    else if (m_limit.count() > 0 && std::chrono::steady_clock::now() >= m_deadline)
        m_stop = Stop::timed_out;
    return m_stop != Stop::none;
}

void StatementLimit::raise_if_stopped(std::string_view sql) const
{
    if (m_stop == Stop::cancelled)
        throw EngineError(
            server_error::statement_cancelled, "the statement was cancelled", SQLITE_INTERRUPT, std::string(sql));
    if (m_stop == Stop::timed_out)
        throw EngineError(server_error::time_limit_passed,
            fmt::format("the statement ran longer than its time limit of {} ms", m_limit.count()), SQLITE_INTERRUPT,
            std::string(sql));
}

}
