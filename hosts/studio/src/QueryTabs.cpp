#include "vyn/studio/QueryTabs.h"

#include "vyn/studio/DictionaryNames.h"
#include "vyn/studio/QueryEditor.h"

#include <QShortcut>
#include <QTabBar>
#include <QToolButton>

namespace vyn::studio {

QueryTabs::QueryTabs(QWidget* parent)
    : QTabWidget(parent)
    , m_dictionary(new DictionaryNames(this))
{
    setObjectName(QStringLiteral("query-tabs"));
    setDocumentMode(true);
    setTabsClosable(true);
    setMovable(true);
    auto* more = new QToolButton;
    more->setObjectName(QStringLiteral("new-query"));
    more->setText(QStringLiteral("+"));
    more->setToolTip(QStringLiteral("Another query (Ctrl+T)"));
    more->setAutoRaise(true);
    setCornerWidget(more, Qt::TopRightCorner);
    QObject::connect(more, &QToolButton::clicked, this, [this] { add_tab(); });
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_T), this);
    shortcut->setContext(Qt::WindowShortcut);
    QObject::connect(shortcut, &QShortcut::activated, this, [this] { add_tab(); });
    QObject::connect(this, &QTabWidget::tabCloseRequested, this, [this](int tab) {
        if (count() == 1)
            return;
        auto* page = widget(tab);
        removeTab(tab);
        page->deleteLater();
    });
    QObject::connect(this, &QTabWidget::currentChanged, this, [this](int tab) {
        if (tab >= 0)
            emit current_changed(editor(tab));
    });
    // The answer goes to the tab typed in, which is the current one.
    QObject::connect(m_dictionary, &DictionaryNames::found, this,
        [this](const QString& prefix, const QStringList& names) { current().add_found(prefix, names); });
    add_tab();
}

QueryEditor& QueryTabs::current() const
{
    return editor(currentIndex());
}

QueryEditor& QueryTabs::editor(int tab) const
{
    return *static_cast<QueryEditor*>(widget(tab));
}

QueryEditor& QueryTabs::add_tab()
{
    auto* editor = new QueryEditor;
    editor->setObjectName(m_made == 0 ? QStringLiteral("Query") : QStringLiteral("Query %1").arg(m_made + 1));
    editor->set_names(m_names);
    QObject::connect(editor, &QueryEditor::names_wanted, m_dictionary, &DictionaryNames::ask);
    ++m_made;
    setCurrentIndex(addTab(editor, QStringLiteral("Query %1").arg(m_made)));
    if (m_made > 1)
        editor->setFocus();
    return *editor;
}

void QueryTabs::set_connection(QueryRunner::Opener open)
{
    m_dictionary->set_connection(std::move(open));
}

void QueryTabs::set_names(const QStringList& names)
{
    m_names = names;
    for (int tab = 0; tab < count(); ++tab)
        editor(tab).set_names(names);
}

}
