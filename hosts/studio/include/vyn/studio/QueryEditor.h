#pragma once

#include <QPlainTextEdit>

class QCompleter;
class QStringListModel;

namespace vyn::studio {

// A query's text: SQL coloured as typed, and the catalog's names offered for the word under the
// cursor (after two letters, or at once with Ctrl+Space); Tab or Enter takes the offer. Tab moves
// on to the next field otherwise. The names are those set and those the dictionary gives for the
// word as it is typed (names_wanted asks, add_found answers).
class QueryEditor final : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit QueryEditor(QWidget* parent = nullptr);

    // The names offered, any case matching.
    void set_names(const QStringList& names);
    // Offers `names` too, the dictionary's for `prefix`, while the word typed starts with it.
    void add_found(const QString& prefix, const QStringList& names);
    // Made when a name is first offered.
    QCompleter& completer();

signals:
    // The word typed and the tables the statement names, for the dictionary's names.
    void names_wanted(const QString& prefix, const QStringList& tables);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString word_before_cursor() const;
    // Whether the names are on offer: their popup shows.
    bool offering() const;
    enum class Ask { Dictionary, Not };
    void offer(bool at_once, Ask ask = Ask::Dictionary);
    void show_names();
    void take(const QString& name);

    QStringList m_set;
    QStringList m_found;
    QStringListModel* m_names = nullptr;
    QCompleter* m_completer = nullptr;
};

}
