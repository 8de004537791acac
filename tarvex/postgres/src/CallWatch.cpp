#include "CallWatch.h"

#include <array>

namespace tarvex::postgres {

CallWatch::CallWatch(PGconn* connection)
    : m_cancel(PQgetCancel(connection))
{
}

CallWatch::~CallWatch()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    if (m_watcher.joinable())
        m_watcher.join();
}

void CallWatch::set_time_limit(std::chrono::milliseconds limit)
{
    {
        std::lock_guard lock(m_mutex);
        m_limit = limit;
    }
    if (limit.count() > 0 && !m_watcher.joinable())
        m_watcher = std::thread([this] { watch(); });
    m_changed.notify_all();
}

std::chrono::milliseconds CallWatch::time_limit() const noexcept
{
    std::lock_guard lock(m_mutex);
    return m_limit;
}

void CallWatch::begin_call()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_depth++ > 0)
            return;
        m_timed_out = false;
        m_cancel_sent = false;
        m_deadline = std::chrono::steady_clock::now() + m_limit;
    }
    m_changed.notify_all();
}

void CallWatch::end_call() noexcept
{
    std::lock_guard lock(m_mutex);
    --m_depth;
}

void CallWatch::cancel() noexcept
{
    std::lock_guard lock(m_mutex);
    if (m_depth > 0)
        send_cancel();
}

bool CallWatch::timed_out() const noexcept
{
    std::lock_guard lock(m_mutex);
    return m_timed_out;
}

bool CallWatch::cancel_sent() const noexcept
{
    std::lock_guard lock(m_mutex);
    return m_cancel_sent;
}

void CallWatch::watch()
{
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        bool watching = m_depth > 0 && m_limit.count() > 0 && !m_timed_out;
        if (!watching) {
            m_changed.wait(lock);
            continue;
        }
        if (std::chrono::steady_clock::now() < m_deadline) {
            m_changed.wait_until(lock, m_deadline);
            continue;
        }
        m_timed_out = true;
        send_cancel();
    }
}

void CallWatch::cancel_now() noexcept
{
    send_cancel_request();
}

void CallWatch::send_cancel() noexcept
{
    m_cancel_sent = true;
    send_cancel_request();
}

void CallWatch::send_cancel_request() const noexcept
{
    // The server answers a cancel request on a connection of its own; a statement that already
    // ended is left as it is.
    std::array<char, 256> error {};
    if (m_cancel)
        PQcancel(m_cancel.get(), error.data(), static_cast<int>(error.size()));
}

}
