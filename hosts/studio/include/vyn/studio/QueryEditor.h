#pragma once

#include <QPlainTextEdit>

class QCompleter;
class QStringListModel;

namespace vyn::studio {

// A query's text: SQL coloured as typed, and the catalog's names offered for the word under the
// cursor (after two letters, or at once with Ctrl+Space); Tab or Enter takes the offer. Tab moves
// on to the next field otherwise.
class QueryEditor final : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit QueryEditor(QWidget* parent = nullptr);

    // The names offered, any case matching.
    void set_names(const QStringList& names);
    QCompleter& completer() const { return *m_completer; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString word_before_cursor() const;
    void offer(bool at_once);
    void take(const QString& name);

    QStringListModel* m_names = nullptr;
    QCompleter* m_completer = nullptr;
};

}
