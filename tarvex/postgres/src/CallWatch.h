#pragma once

// The time limit and cancel of one PostgreSQL session's calls.

#include <libpq-fe.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace tarvex::postgres {

// Sends the server a cancel request for the statement of a call that runs past its time limit
// (from a watch thread, started when a limit is first set) or that another thread cancels. A
// call is one span of time of the host (calls nest: the outermost counts); between calls there
// is nothing to cancel.
class CallWatch {
public:
    explicit CallWatch(PGconn* connection);
    ~CallWatch();
    CallWatch(const CallWatch&) = delete;
    CallWatch& operator=(const CallWatch&) = delete;

    void set_time_limit(std::chrono::milliseconds limit);
    std::chrono::milliseconds time_limit() const noexcept;

    void begin_call();
    void end_call() noexcept;
    // From any thread.
    void cancel() noexcept;
    // Sends a cancel request whether a call runs or not, for a statement whose rows nobody reads
    // any more; the call running now, if any, is not marked cancelled by it.
    void cancel_now() noexcept;
    // Whether the call running now was cancelled for its time limit, and whether it was
    // cancelled from here at all (else the server stopped it by itself).
    bool timed_out() const noexcept;
    bool cancel_sent() const noexcept;

private:
    struct CancelFreer {
        void operator()(PGcancel* cancel) const noexcept { PQfreeCancel(cancel); }
    };
    void watch();
    void send_cancel() noexcept;
    void send_cancel_request() const noexcept;

    std::unique_ptr<PGcancel, CancelFreer> m_cancel;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::chrono::milliseconds m_limit { 0 };
    std::chrono::steady_clock::time_point m_deadline {};
    int m_depth = 0;
    bool m_timed_out = false;
    bool m_cancel_sent = false;
    bool m_stopping = false;
    std::thread m_watcher;
};

}
