#include "vyn/studio/QueryEditor.h"

#include "vyn/studio/DictionaryNames.h"
#include "vyn/studio/SqlHighlighter.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QKeyEvent>
#include <QScrollBar>
#include <QStringListModel>
#include <QTextBlock>

namespace vyn::studio {

namespace {

constexpr int kOfferAfter = 2;

bool is_name_char(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

}

QueryEditor::QueryEditor(QWidget* parent)
    : QPlainTextEdit(parent)
    , m_names(new QStringListModel(this))
{
    new SqlHighlighter(document());
    setPlaceholderText(QStringLiteral("Tick columns in the tree, or write a SELECT here"));
    // Tab moves on, as in every other field; a join of three tables fits without scrolling.
    setTabChangesFocus(true);
    setMinimumHeight(fontMetrics().lineSpacing() * 8);
}

// Made when a name is first offered: a completer costs about what the editor does, and every
// query tab has an editor.
QCompleter& QueryEditor::completer()
{
    if (!m_completer) {
        m_completer = new QCompleter(m_names, this);
        m_completer->setWidget(this);
        m_completer->setCaseSensitivity(Qt::CaseInsensitive);
        m_completer->setCompletionMode(QCompleter::PopupCompletion);
        QObject::connect(m_completer, qOverload<const QString&>(&QCompleter::activated), this, &QueryEditor::take);
    }
    return *m_completer;
}

bool QueryEditor::offering() const
{
    return m_completer && m_completer->popup()->isVisible();
}

void QueryEditor::set_names(const QStringList& names)
{
    m_set = names;
    show_names();
}

void QueryEditor::add_found(const QString& prefix, const QStringList& names)
{
    auto word = word_before_cursor();
    if (!word.startsWith(prefix, Qt::CaseInsensitive))
        return;
    m_found = names;
    show_names();
    if (hasFocus() && word.size() >= kOfferAfter)
        offer(true, Ask::Not);
}

void QueryEditor::show_names()
{
    auto sorted = m_set + m_found;
    sorted.sort(Qt::CaseInsensitive);
    sorted.removeDuplicates();
    m_names->setStringList(sorted);
}

QString QueryEditor::word_before_cursor() const
{
    auto cursor = textCursor();
    auto line = cursor.block().text();
    auto end = cursor.positionInBlock();
    auto start = end;
    while (start > 0 && is_name_char(line[start - 1]))
        --start;
    return line.mid(start, end - start);
}

void QueryEditor::offer(bool at_once, Ask ask)
{
    auto word = word_before_cursor();
    if (!at_once && word.size() < kOfferAfter) {
        if (m_completer)
            m_completer->popup()->hide();
        return;
    }
    if (ask == Ask::Dictionary && !word.isEmpty())
        emit names_wanted(word, named_tables(toPlainText()));
    auto& names = completer();
    names.setCompletionPrefix(word);
    if (names.completionCount() == 0) {
        names.popup()->hide();
        return;
    }
    names.popup()->setCurrentIndex(names.completionModel()->index(0, 0));
    auto place = cursorRect();
    place.setWidth(names.popup()->sizeHintForColumn(0) + names.popup()->verticalScrollBar()->sizeHint().width());
    names.complete(place);
}

// The name replaces the word typed so far, in the catalog's own spelling.
void QueryEditor::take(const QString& name)
{
    auto cursor = textCursor();
    cursor.movePosition(
        QTextCursor::Left, QTextCursor::KeepAnchor, static_cast<int>(m_completer->completionPrefix().size()));
    cursor.insertText(name);
    setTextCursor(cursor);
}

void QueryEditor::keyPressEvent(QKeyEvent* event)
{
    if (offering()) {
        auto* popup = m_completer->popup();
        switch (event->key()) {
        case Qt::Key_Tab:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (popup->currentIndex().isValid())
                take(popup->currentIndex().data().toString());
            popup->hide();
            return;
        case Qt::Key_Escape:
            popup->hide();
            return;
        default:
            break;
        }
    }
    if (event->key() == Qt::Key_Space && event->modifiers() & Qt::ControlModifier) {
        offer(true);
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
    if (!event->text().isEmpty() && (is_name_char(event->text().front()) || offering()))
        offer(false);
}

}
