#pragma once

#include "vyn/studio/QueryRunner.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace vyn::studio {

// The tables and columns named after FROM, JOIN, UPDATE and INTO in `sql`, upper case, without
// their owners: "select * from halvo.orders o, lines" names ORDERS and LINES.
QStringList named_tables(const QString& sql);

// Names for completion asked of the dictionary as they are typed, not read ahead: the tables of
// any owner whose names start with the word typed, and the columns of the tables the statement
// names. Each question runs on a thread of its own and gives at most kMost names, so that a
// dictionary of any size never holds up typing; a question asked while one runs replaces the one
// waiting, and the running one is cancelled.
class DictionaryNames final : public QObject {
    Q_OBJECT

public:
    static constexpr int kMost = 200;

    explicit DictionaryNames(QObject* parent = nullptr);
    ~DictionaryNames() override;

    // Where the questions go; none (an empty opener) while not connected.
    void set_connection(QueryRunner::Opener open);
    // Asks for the names that start with `prefix` (any case) among the tables and the columns
    // of `tables`. Nothing is asked when an earlier whole answer covers it.
    void ask(const QString& prefix, const QStringList& tables);

signals:
    // The names found for `prefix`, in the dictionary's spelling.
    void found(const QString& prefix, const QStringList& names);

private:
    struct Question {
        QString prefix;
        QStringList tables;
    };

    void run(const Question& question);
    void finished(bool more, const QString& error);
    bool answered(const Question& question) const;

    QueryRunner* m_runner = nullptr;
    bool m_connected = false;
    std::optional<Question> m_asked;
    std::optional<Question> m_waiting;
    QStringList m_names;
    // The last question answered with every name that matched, which covers any longer prefix.
    std::optional<Question> m_whole;
};

}
