// The widget's headers first: a member of theirs is named like a Qt macro.
#include "vyn/studio/StudioWindow.h"

#include "vyn/studio/FindPane.h"
#include "vyn/studio/Statement.h"

#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>

namespace vyn::studio {

// The pane stays apart from the tree: it reads the dictionary, so it reaches the tables past the
// tree's node limit too.
void StudioWindow::add_find_pane()
{
    m_find_dock = new QDockWidget(QStringLiteral("Find a table or column"), this);
    m_find_dock->setObjectName(QStringLiteral("find-dock"));
    addDockWidget(Qt::RightDockWidgetArea, m_find_dock);
    m_find_dock->hide();
    auto* show = m_find_dock->toggleViewAction();
    show->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
    menuBar()->addMenu(QStringLiteral("F&ind"))->addAction(show);
    QObject::connect(show, &QAction::triggered, this, [this](bool shown) {
        if (shown)
            find_pane().name_field().setFocus();
    });
}

// Built on first use: the pane and its reading thread cost the start-up of every window else.
FindPane& StudioWindow::find_pane()
{
    if (!m_find) {
        m_find = new FindPane;
        m_find_dock->setWidget(m_find);
        m_find->set_connection(m_find_opener);
        QObject::connect(m_find, &FindPane::opened, this, &StudioWindow::open_found);
    }
    return *m_find;
}

void StudioWindow::set_find_connection(QueryRunner::Opener open)
{
    m_find_opener = std::move(open);
    if (m_find)
        m_find->set_connection(m_find_opener);
}

void StudioWindow::open_found(const PickedTable& table)
{
    auto statement = build_statement({ table }, {});
    if (statement.text.isEmpty()) {
        m_status->setText(QStringLiteral("%1.%2 has no columns to select").arg(table.owner, table.table));
        return;
    }
    m_query_note->clear();
    m_query->setPlainText(statement.text);
    run_statement();
}

}
