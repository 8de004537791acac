#pragma once

#include "vyn/runtime/Dispatch.h"
#include "vyn/studio/PackedCells.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace vyn::studio {

// Runs the studio's queries on a thread of its own, so that the window stays live while one
// runs. The thread owns the database object its queries run on and every object the query makes:
// it opens that database itself, on the first query after each connect, through the opener it
// was given, and nothing of it is touched from the window's thread but Cancel.
//
// Rows come in batches: a run reads the first kBatch rows, fetch_more the next kBatch, and
// read_to_end all that remain; rows arrive by rows_read while they are read, a few at a time.
// Signals come on the window's thread.
class QueryRunner final : public QObject {
    Q_OBJECT

public:
    static constexpr int kBatch = 10000;
    // How often rows read so far are handed on while a batch is read.
    static constexpr std::chrono::milliseconds kShowEvery { 100 };

    using Opener = std::function<Ref<Dispatch>()>;

    explicit QueryRunner(QObject* parent = nullptr);
    // Cancels what runs and waits for the thread to end.
    ~QueryRunner() override;
    QueryRunner(const QueryRunner&) = delete;
    QueryRunner& operator=(const QueryRunner&) = delete;

    // Where the next query runs: the database `open` gives, opened on the runner's thread. Ends
    // what runs first, and lets go of the earlier database and its rows.
    void set_connection(Opener open);
    // Runs `sql` with `binds` for :1, :2, ... and reads its first batch. False, doing nothing,
    // while a call runs.
    bool run(const QString& sql, const QStringList& binds = {});
    // Reads the next batch of the last query's rows; false when none can come or a call runs.
    bool fetch_more();
    // Reads every row that remains; false when none can come or a call runs.
    bool read_to_end();
    // Stops the running call (statement cancelled) and what it would read next; nothing when
    // none runs.
    void cancel();
    // Ends what runs and waits until it has: on return no call runs.
    void stop();

    bool running() const noexcept { return m_running; }
    bool can_fetch_more() const noexcept { return !m_running && m_more; }
    // Rows read since the last run.
    qint64 rows_read() const noexcept { return m_rows_read; }
    // How long the running call (or the last one) took.
    std::chrono::nanoseconds elapsed() const;

signals:
    // A run's columns are known: its rows follow.
    void started(const QStringList& names);
    // Rows read meanwhile; the receiver may take the cells.
    void rows(vyn::studio::PackedCells* cells);
    // The call ended: `more` when rows remain to fetch, `error` empty when it succeeded.
    void finished(bool more, const QString& error);

private:
    struct Work;
    using Job = std::function<void(Work&)>;

    bool post(Job job, bool reads = true);
    void serve();
    void deliver(std::function<void()> on_window);
    void read(Work& work, std::int64_t limit);
    void send_cancel();

    std::unique_ptr<Work> m_work;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    // Counts the deliveries the thread has posted to the window, so that stop() sleeps until the
    // next one rather than polling: raised and told by m_delivered under m_mutex.
    std::uint64_t m_deliveries = 0;
    std::condition_variable m_delivered;
    bool m_quit = false;
    // The running call's database, for Cancel: set and cleared under m_mutex.
    Dispatch* m_cancel_target = nullptr;
    std::atomic<bool> m_stop_reading { false };

    // The window's side.
    bool m_running = false;
    bool m_more = false;
    qint64 m_rows_read = 0;
    std::chrono::steady_clock::time_point m_started;
    std::chrono::steady_clock::time_point m_ended;
    // Sends Cancel again while a cancelled call runs on: one sent just before a call began
    // reaches nothing.
    QTimer* m_cancel_again = nullptr;

    std::thread m_thread;
};

}
