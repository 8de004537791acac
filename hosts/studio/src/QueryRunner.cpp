#include "vyn/studio/QueryRunner.h"

#include "tarvex/Client.h"
#include "vyn/widgets/qt/Text.h"

#include <QCoreApplication>

#include <limits>
#include <optional>
#include <vector>

namespace vyn::studio {

namespace {

// How often Cancel is sent again while a cancelled call runs on.
constexpr std::chrono::milliseconds kCancelAgainEvery { 50 };

// What the server raises for a cancelled call, for a cancel that came between two calls.
Error cancelled()
{
    return Error(tarvex::server_error::statement_cancelled,
        tarvex::server_error::error_text(tarvex::server_error::statement_cancelled, "stopped by the user"));
}

}

// What only the runner's thread touches.
struct QueryRunner::Work {
    Opener open;
    Ref<Dispatch> database;
    std::optional<tarvex::client::Dynaset> result;
    std::vector<tarvex::client::Field> fields;
    bool more = false;

    void drop_result()
    {
        result.reset();
        fields.clear();
        more = false;
    }
};

QueryRunner::QueryRunner(QObject* parent)
    : QObject(parent)
    , m_work(std::make_unique<Work>())
    , m_cancel_again(new QTimer(this))
{
    m_cancel_again->setInterval(kCancelAgainEvery);
    QObject::connect(m_cancel_again, &QTimer::timeout, this, [this] { send_cancel(); });
}

QueryRunner::~QueryRunner()
{
    stop();
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_one();
    if (m_thread.joinable())
        m_thread.join();
}

void QueryRunner::serve()
{
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_quit || !m_jobs.empty(); });
            if (m_jobs.empty())
                break;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        job(*m_work);
    }
    // The database and its rows go on the thread that made them.
    m_work.reset();
}

// A job that reads rows says so by finished when it ends; one that changes the connection ends
// silently.
bool QueryRunner::post(Job job, bool reads)
{
    if (m_running)
        return false;
    // The thread starts with the first job, so that a window that never queries makes none.
    if (!m_thread.joinable())
        m_thread = std::thread([this] { serve(); });
    m_running = true;
    m_stop_reading = false;
    m_started = std::chrono::steady_clock::now();
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back([this, job = std::move(job), reads](Work& work) {
            QString error;
            try {
                job(work);
            } catch (const std::exception& failure) {
                work.drop_result();
                error = widgets::qt::error_text(failure);
            }
            deliver([this, more = work.more, error, reads] {
                m_running = false;
                m_cancel_again->stop();
                m_more = more;
                m_ended = std::chrono::steady_clock::now();
                if (reads)
                    emit finished(more, error);
            });
        });
    }
    m_wake.notify_one();
    return true;
}

void QueryRunner::deliver(std::function<void()> on_window)
{
    QMetaObject::invokeMethod(this, std::move(on_window), Qt::QueuedConnection);
    {
        std::lock_guard lock(m_mutex);
        ++m_deliveries;
    }
    m_delivered.notify_all();
}

void QueryRunner::set_connection(Opener open)
{
    stop();
    m_more = false;
    if (!m_thread.joinable()) {
        // Nothing has been opened yet, and no thread reads the work meanwhile.
        m_work->open = std::move(open);
        return;
    }
    post(
        [this, open = std::move(open)](Work& work) mutable {
            work.drop_result();
            {
                std::lock_guard lock(m_mutex);
                m_cancel_target = nullptr;
            }
            work.database = nullptr;
            work.open = std::move(open);
        },
        false);
    stop();
}

bool QueryRunner::run(const QString& sql, const QStringList& binds)
{
    if (m_running)
        return false;
    m_rows_read = 0;
    std::vector<Variant> arguments(2 + static_cast<std::size_t>(binds.size()));
    arguments[0] = Variant(widgets::qt::to_string(sql));
    arguments[1] = Variant(std::int32_t { 0 });
    for (qsizetype i = 0; i < binds.size(); ++i)
        arguments[2 + static_cast<std::size_t>(i)] = Variant(widgets::qt::to_string(binds[i]));
    return post([this, arguments = std::move(arguments)](Work& work) mutable {
        work.drop_result();
        if (m_stop_reading)
            throw cancelled();
        if (!work.database) {
            if (!work.open)
                throw Error(errc::object_not_set, "not connected: connect first");
            auto database = work.open();
            std::lock_guard lock(m_mutex);
            work.database = std::move(database);
            m_cancel_target = work.database.get();
        }
        tarvex::client::Dynaset result(
            work.database->invoke(work.database->id_of("CreateDynaset"), InvokeKind::Method, arguments).to_object());
        QStringList names;
        for (std::int32_t c = 0, columns = result.field_count(); c < columns; ++c) {
            work.fields.push_back(result.field_at(c));
            names << widgets::qt::to_qstring(work.fields.back().name());
        }
        work.result = std::move(result);
        deliver([this, names] { emit started(names); });
        read(work, kBatch);
    });
}

bool QueryRunner::fetch_more()
{
    return can_fetch_more() && post([this](Work& work) { read(work, kBatch); });
}

bool QueryRunner::read_to_end()
{
    return can_fetch_more() && post([this](Work& work) { read(work, std::numeric_limits<std::int64_t>::max()); });
}

// Hands the rows on as they come, at most every kShowEvery, so that the window shows them while
// the rest are read.
void QueryRunner::read(Work& work, std::int64_t limit)
{
    PackedCells cells;
    auto shown = std::chrono::steady_clock::now();
    auto hand_on = [&] {
        if (cells.empty())
            return;
        auto rows = static_cast<qint64>(cells.size() / std::max<std::size_t>(work.fields.size(), 1));
        deliver([this, cells = std::move(cells), rows]() mutable {
            m_rows_read += rows;
            emit this->rows(&cells);
        });
        cells = {};
        shown = std::chrono::steady_clock::now();
    };
    if (!work.result) {
        work.more = false;
        return;
    }
    auto& result = *work.result;
    work.more = true;
    for (std::int64_t row = 0; row < limit; ++row) {
        if (m_stop_reading)
            throw cancelled();
        if (result.eof()) {
            work.more = false;
            break;
        }
        for (const auto& field : work.fields)
            cells.append(field.value());
        result.move_next();
        if (std::chrono::steady_clock::now() - shown >= kShowEvery)
            hand_on();
    }
    hand_on();
    if (!work.more)
        work.drop_result();
}

void QueryRunner::cancel()
{
    if (!m_running)
        return;
    m_stop_reading = true;
    send_cancel();
    m_cancel_again->start();
}

void QueryRunner::send_cancel()
{
    std::lock_guard lock(m_mutex);
    if (m_cancel_target)
        m_cancel_target->call("Cancel");
}

// Waits for the job's own last delivery, which says it has ended; only this runner's events are
// handled meanwhile.
void QueryRunner::stop()
{
    if (!m_running)
        return;
    cancel();
    for (;;) {
        std::uint64_t seen = 0;
        {
            std::lock_guard lock(m_mutex);
            seen = m_deliveries;
        }
        QCoreApplication::sendPostedEvents(this);
        if (!m_running)
            break;
        std::unique_lock lock(m_mutex);
        bool delivered = m_delivered.wait_for(lock, kCancelAgainEvery, [&] { return m_deliveries != seen; });
        lock.unlock();
        if (!delivered)
            send_cancel();
    }
}

std::chrono::nanoseconds QueryRunner::elapsed() const
{
    return (m_running ? std::chrono::steady_clock::now() : m_ended) - m_started;
}

}
