#include "vyn/studio/QueryHistory.h"

#include <QRegularExpression>
#include <QSettings>

namespace vyn::studio {

namespace {

const QString kKey = QStringLiteral("query/history");

}

bool QueryHistory::may_keep(const QString& sql, const QString& password)
{
    static const QRegularExpression secret(
        QStringLiteral(R"(\b(password|passwd|pwd|identified\s+by|secret|credentials?|api_?key|token)\b)"),
        QRegularExpression::CaseInsensitiveOption);
    if (!password.isEmpty() && sql.contains(password))
        return false;
    return !secret.match(sql).hasMatch();
}

void QueryHistory::add(const QString& sql, const QString& password)
{
    auto statement = sql.trimmed();
    if (statement.isEmpty() || !may_keep(statement, password))
        return;
    auto kept = statements();
    kept.removeAll(statement);
    kept.prepend(statement);
    QSettings().setValue(kKey, kept.mid(0, kKept));
}

QStringList QueryHistory::statements() const
{
    return QSettings().value(kKey).toStringList();
}

void QueryHistory::clear()
{
    QSettings().remove(kKey);
}

}
