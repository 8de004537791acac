#pragma once

#include <atomic>
#include <chrono>
#include <string_view>

struct sqlite3;

namespace tarvex::engine {

// Stops the statements of one connection that run past a time limit or that another thread
// cancels. A host's call (a query opened, rows read, a statement run) is one span of time: the
// limit counts from its start, and a cancel stops it; between calls there is nothing to stop.
class StatementLimit {
public:
    StatementLimit() = default;
    StatementLimit(const StatementLimit&) = delete;
    StatementLimit& operator=(const StatementLimit&) = delete;

    // The longest one call may run (zero: no limit).
    void set_time_limit(std::chrono::milliseconds limit) noexcept { m_limit = limit; }
    std::chrono::milliseconds time_limit() const noexcept { return m_limit; }

    // Stops the call running now, from any thread; does nothing when no call runs.
    void cancel() noexcept;

    // Watches the statements of `db` from now on.
    void watch(sqlite3* db) noexcept;

    // Starts a call (calls nest: the outermost one counts) and ends it.
    void begin_call() noexcept;
    void end_call() noexcept;

    // Raises statement_cancelled or time_limit_passed for a statement SQLite interrupted, when
    // this limit stopped it; returns when it did not.
    void raise_if_stopped(std::string_view sql) const;

private:
    enum class Stop : int { none, cancelled, timed_out };
    static int on_progress(void* self) noexcept;
    bool should_stop() noexcept;

    std::chrono::milliseconds m_limit { 0 };
    std::chrono::steady_clock::time_point m_deadline {};
    int m_depth = 0;
    sqlite3* m_watched = nullptr;
    std::atomic<bool> m_running { false };
    std::atomic<bool> m_cancel { false };
    Stop m_stop = Stop::none;
};

}
