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
    m_find = new FindPane;
    auto* dock = new QDockWidget(QStringLiteral("Find a table or column"), this);
    dock->setObjectName(QStringLiteral("find-dock"));
    dock->setWidget(m_find);
    addDockWidget(Qt::RightDockWidgetArea, dock);
    dock->hide();
    auto* show = dock->toggleViewAction();
    show->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
    menuBar()->addMenu(QStringLiteral("F&ind"))->addAction(show);
    QObject::connect(show, &QAction::triggered, this, [this](bool shown) {
        if (shown)
            m_find->name_field().setFocus();
    });
    QObject::connect(m_find, &FindPane::opened, this, &StudioWindow::open_found);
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
