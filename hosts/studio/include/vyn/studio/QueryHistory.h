#pragma once

#include <QString>
#include <QStringList>

namespace vyn::studio {

// The statements that ran, newest first, kept in the user's settings between runs. A statement
// that holds the login's password or speaks of passwords and secrets is never kept.
class QueryHistory {
public:
    static constexpr int kKept = 200;

    // Keeps `sql` unless it holds `password` (the one the studio logged in with) or a secret.
    void add(const QString& sql, const QString& password);
    QStringList statements() const;
    void clear();

    // Whether a statement may be written to the settings at all.
    static bool may_keep(const QString& sql, const QString& password);
};

}
