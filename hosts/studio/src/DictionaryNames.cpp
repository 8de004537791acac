#include "vyn/studio/DictionaryNames.h"

#include "vyn/studio/LikePattern.h"

#include <QRegularExpression>

namespace vyn::studio {

namespace {

// The tables whose names start with :1 and the columns of the tables :3, :4, ... whose names
// start with :2. Only markers are added for the tables: every name goes in as a value.
QString names_query(qsizetype tables)
{
    auto sql = QStringLiteral("select table_name from all_tables where upper(table_name) like :1 escape '\\'");
    if (tables > 0) {
        QStringList markers;
        for (qsizetype i = 0; i < tables; ++i)
            markers << QStringLiteral(":%1").arg(i + 3);
        sql += QStringLiteral(" union select column_name from all_tab_columns where upper(column_name) like :2"
                              " escape '\\' and upper(table_name) in (%1)")
                   .arg(markers.join(QStringLiteral(", ")));
    }
    return sql + QStringLiteral(" order by 1 limit %1").arg(DictionaryNames::kMost + 1);
}

// A name as written, without its quotes, in upper case: the dictionary is asked case-blind.
QString plain_name(const QString& written)
{
    if (written.startsWith(QLatin1Char('"')))
        return written.mid(1, written.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\"")).toUpper();
    return written.toUpper();
}

}

QStringList named_tables(const QString& sql)
{
    static const QString name = QStringLiteral(R"((?:"(?:[^"]|"")+"|[\w$]+))");
    static const QString qualified = QStringLiteral("%1(?:\\s*\\.\\s*%1)?").arg(name);
    // An alias after a table, which is no word that goes on with the statement.
    static const QString alias = QStringLiteral(
        R"((?:\s+(?:as\s+)?(?!(?:join|inner|left|right|full|cross|natural|on|using|where|group|order|limit|set|values|union|having|window|select)\b)[\w$]+)?)");
    // A list after FROM (a, b c, d AS e), one name after the others.
    static const QRegularExpression clause(
        QStringLiteral(R"(\b(?:from|join|update|into)\s+(%1%2(?:\s*,\s*%1%2)*))").arg(qualified, alias),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression table(QStringLiteral("(%1)(?:\\s*\\.\\s*(%1))?").arg(name));
    // Literals and comments name no table.
    static const QRegularExpression unnamed(
        QStringLiteral(R"('(?:[^']|'')*'|--[^\n]*|/\*.*?\*/)"), QRegularExpression::DotMatchesEverythingOption);
    auto statement = sql;
    statement.replace(unnamed, QStringLiteral(" "));
    QStringList tables;
    for (auto clauses = clause.globalMatch(statement); clauses.hasNext();) {
        for (const auto& item : clauses.next().captured(1).split(QLatin1Char(','))) {
            auto found = table.match(item.trimmed());
            if (!found.hasMatch())
                continue;
            auto named = plain_name(found.captured(2).isEmpty() ? found.captured(1) : found.captured(2));
            if (!tables.contains(named))
                tables << named;
        }
    }
    return tables;
}

DictionaryNames::DictionaryNames(QObject* parent)
    : QObject(parent)
    , m_runner(new QueryRunner(this))
{
    QObject::connect(m_runner, &QueryRunner::rows, this, [this](PackedCells* cells) {
        for (std::size_t i = 0; i < cells->size(); ++i)
            m_names << cells->at(i).toString();
    });
    QObject::connect(m_runner, &QueryRunner::finished, this, &DictionaryNames::finished);
}

DictionaryNames::~DictionaryNames()
{
    m_runner->disconnect(this);
    m_runner->stop();
}

void DictionaryNames::set_connection(QueryRunner::Opener open)
{
    m_connected = static_cast<bool>(open);
    m_asked.reset();
    m_waiting.reset();
    m_whole.reset();
    m_runner->set_connection(std::move(open));
}

void DictionaryNames::ask(const QString& prefix, const QStringList& tables)
{
    Question question { prefix, tables };
    if (!m_connected || prefix.isEmpty() || answered(question))
        return;
    if (m_runner->running()) {
        m_waiting = question;
        m_runner->cancel();
        return;
    }
    run(question);
}

bool DictionaryNames::answered(const Question& question) const
{
    return m_whole && question.prefix.startsWith(m_whole->prefix, Qt::CaseInsensitive)
        && m_whole->tables == question.tables;
}

void DictionaryNames::run(const Question& question)
{
    m_asked = question;
    m_names.clear();
    auto pattern = like_literal(question.prefix) + QLatin1Char('%');
    auto binds
        = question.tables.isEmpty() ? QStringList { pattern } : QStringList { pattern, pattern } + question.tables;
    m_runner->run(names_query(question.tables.size()), binds);
}

void DictionaryNames::finished(bool, const QString& error)
{
    auto asked = std::exchange(m_asked, std::nullopt);
    if (m_waiting) {
        run(*std::exchange(m_waiting, std::nullopt));
        return;
    }
    // A question the dictionary cannot answer offers nothing more than the tree's names.
    if (!asked || !error.isEmpty())
        return;
    bool whole = m_names.size() <= kMost;
    if (whole)
        m_whole = asked;
    m_names.removeDuplicates();
    emit found(asked->prefix, m_names.mid(0, kMost));
}

}
