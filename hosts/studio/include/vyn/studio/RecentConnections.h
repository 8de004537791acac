#pragma once

#include <QAbstractListModel>
#include <QString>

#include <vector>

namespace vyn::studio {

// A connection by its alias and user; the studio keeps no password.
struct Connection {
    QString alias;
    QString user;
    bool operator==(const Connection&) const = default;
};

// The connections that succeeded lately, newest first, as the settings keep them.
std::vector<Connection> recent_connections();
// Puts the connection first in the settings' list (once), which keeps the newest ones.
void remember_connection(const Connection& connection);
inline constexpr std::size_t kRecentConnectionsKept = 10;

// The aliases of the alias file the server reads; none when it cannot be read.
QStringList alias_file_aliases();

// What the alias field offers: the recent connections, shown as "USER@alias", then the aliases
// of the alias file. A row completes to its alias; UserRole holds its user, empty for an alias
// alone.
class AliasSuggestions final : public QAbstractListModel {
    Q_OBJECT

public:
    explicit AliasSuggestions(QObject* parent = nullptr);

    // Reads the settings and the alias file again.
    void reload();

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    std::vector<Connection> m_rows;
};

}
