// The widget's headers first: a member of theirs is named like a Qt macro.
#include "vyn/studio/StudioWindow.h"

#include "tarvex/Client.h"
#include "vyn/runtime/CreateObject.h"
#include "vyn/studio/QueryRunner.h"
#include "vyn/studio/ResultModel.h"
#include "vyn/widgets/qt/Text.h"

#include <QApplication>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTimer>

namespace vyn::studio {

namespace {

QString seconds(std::chrono::nanoseconds elapsed)
{
    return QStringLiteral("%1 s").arg(std::chrono::duration<double>(elapsed).count(), 0, 'f', 1);
}

}

void StudioWindow::add_run_controls(QHBoxLayout& buttons)
{
    m_runner = new QueryRunner(this);
    // The grid's rows take each call's end before the window sums it up.
    m_rows = new ResultModel(*m_runner, this);
    m_cancel = new QPushButton(QStringLiteral("Cancel"));
    m_cancel->setObjectName(QStringLiteral("cancel-query"));
    m_cancel->setToolTip(QStringLiteral("Stop the running query (Escape)"));
    m_cancel->setEnabled(false);
    buttons.addWidget(m_cancel);
    // Escape stops a query only while one runs; otherwise it stays the fields' own key.
    m_cancel_key = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    m_cancel_key->setEnabled(false);
    m_query_clock = new QTimer(this);
    m_query_clock->setInterval(QueryRunner::kShowEvery);
    QObject::connect(m_cancel, &QPushButton::clicked, this, &StudioWindow::cancel_statement);
    QObject::connect(m_cancel_key, &QShortcut::activated, this, &StudioWindow::cancel_statement);
    QObject::connect(m_query_clock, &QTimer::timeout, this, &StudioWindow::show_query_progress);
    QObject::connect(m_runner, &QueryRunner::finished, this, &StudioWindow::query_finished);
}

std::function<Ref<Dispatch>()> StudioWindow::query_opener() const
{
    if (on_private_database())
        return m_private->opener();
    // The session is made here, where the registry's modules are loaded; the runner's thread
    // logs in through it and owns it from then on.
    auto session = create_object(m_registry, kServerProgId);
    auto alias = widgets::qt::to_string(m_alias->text());
    auto login = widgets::qt::to_string(m_user->text() + QLatin1Char('/') + m_password->text());
    return [session, alias, login] { return tarvex::client::Session(session).open_database(alias, login); };
}

void StudioWindow::run_statement()
{
    auto sql = m_query->toPlainText().trimmed();
    if (m_runner->running()) {
        m_status->setText(QStringLiteral("A query runs: cancel it first (Escape)"));
        return;
    }
    m_query_error->clear();
    if (sql.isEmpty()) {
        m_status->setText(QStringLiteral("Nothing to run: tick columns or write a query"));
        return;
    }
    if (!m_database) {
        m_query_error->setText(QStringLiteral("Not connected: connect first."));
        m_status->setText(m_query_error->text());
        return;
    }
    m_history.add(sql, m_password->text());
    attach_rows_to_grid();
    // New rows come in the statement's own order.
    m_grid->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    m_sorted_rows->sort(-1);
    m_rows->clear();
    m_query_starting = m_runner->run(sql);
    m_cancel->setEnabled(true);
    m_cancel_key->setEnabled(true);
    m_query_clock->start();
    show_query_progress();
}

void StudioWindow::cancel_statement()
{
    if (!m_runner->running())
        return;
    m_runner->cancel();
    m_status->setText(QStringLiteral("Cancelling the query..."));
}

void StudioWindow::show_query_progress()
{
    show_row_count();
    if (m_runner->running())
        m_status->setText(QStringLiteral("Running for %1: %2 rows so far")
                              .arg(seconds(m_runner->elapsed()))
                              .arg(m_runner->rows_read()));
}

void StudioWindow::query_finished(bool more, const QString& error)
{
    m_cancel->setEnabled(false);
    m_cancel_key->setEnabled(false);
    m_query_clock->stop();
    bool started = std::exchange(m_query_starting, false);
    if (started && m_rows->columnCount() > 0)
        m_grid->resizeColumnsToContents();
    show_row_count();
    if (!error.isEmpty()) {
        m_query_error->setText(error);
        m_status->setText(
            m_rows->columnCount() > 0 ? QStringLiteral("%1 (%2 read)").arg(error, m_row_count->text()) : error);
        return;
    }
    if (started)
        m_status->setText(QStringLiteral("Ran the query in %1: %2%3")
                              .arg(seconds(m_runner->elapsed()), m_row_count->text(),
                                  more ? QStringLiteral(", the rest as you scroll") : QString()));
}

bool StudioWindow::read_every_row(const std::function<void()>& progress)
{
    if (m_runner->read_to_end()) {
        QEventLoop reading;
        QObject::connect(m_runner, &QueryRunner::rows, &reading, [&progress] { progress(); });
        QObject::connect(m_runner, &QueryRunner::finished, &reading, &QEventLoop::quit);
        // Only the runner's rows and the window's painting come meanwhile: no click starts anything.
        reading.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (!m_rows->complete() && m_query_error->text().isEmpty())
        m_query_error->setText(QStringLiteral("The query stopped before its last row: run it again."));
    return m_rows->complete();
}

}
