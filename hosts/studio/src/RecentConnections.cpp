/*
 * Keeps a short list of alias and user pairs in the application settings and merges it with the
 * alias file's names into a flat list model. Remembering a connection reads the stored list,
 * changes it in memory and writes it back whole. The model holds a snapshot, so later changes show
 * only after reload().
 */
#include "vyn/studio/RecentConnections.h"

#include "tarvex/engine/AliasFile.h"

#include <QSettings>

#include <algorithm>
#include <exception>

namespace vyn::studio {

namespace {

const QString kArray = QStringLiteral("connections/recent");
const QString kAlias = QStringLiteral("alias");
const QString kUser = QStringLiteral("user");

}

std::vector<Connection> recent_connections()
{
    QSettings settings;
    std::vector<Connection> connections;
    auto size = settings.beginReadArray(kArray);
    for (int i = 0; i < size; ++i) {
        settings.setArrayIndex(i);
        Connection connection { settings.value(kAlias).toString(), settings.value(kUser).toString() };
        // Entries without an alias are skipped and do not count towards the limit.
        if (!connection.alias.isEmpty() && connections.size() < kRecentConnectionsKept)
            connections.push_back(std::move(connection));
    }
    settings.endArray();
    return connections;
}

void remember_connection(const Connection& connection)
{
    auto connections = recent_connections();
    // Equality covers alias and user, so the same alias with another user keeps its own entry.
    std::erase(connections, connection);
    connections.insert(connections.begin(), connection);
    // With 10 stored and a new one in front there are 11, and the oldest drops out.
    connections.resize(std::min(connections.size(), kRecentConnectionsKept));
    QSettings settings;
    // Clears the old array first, so that no entries of a longer list linger behind a shorter one.
    settings.remove(kArray);
    settings.beginWriteArray(kArray, static_cast<int>(connections.size()));
    for (std::size_t i = 0; i < connections.size(); ++i) {
        settings.setArrayIndex(static_cast<int>(i));
        settings.setValue(kAlias, connections[i].alias);
        settings.setValue(kUser, connections[i].user);
    }
    settings.endArray();
}

QStringList alias_file_aliases()
{
    QStringList aliases;
    try {
        auto file = tarvex::engine::AliasFile::load(tarvex::engine::AliasFile::default_file());
        for (const auto& name : file.names())
            aliases << QString::fromStdString(name);
    } catch (const std::exception&) {
        // No alias file, or one the server would refuse too: nothing to offer from it.
    }
    return aliases;
}

AliasSuggestions::AliasSuggestions(QObject* parent)
    : QAbstractListModel(parent)
{
    reload();
}

void AliasSuggestions::reload()
{
    beginResetModel();
    m_rows = recent_connections();
    // Duplicates are not removed: an alias used lately appears with its user and once more alone.
    for (const auto& alias : alias_file_aliases())
        m_rows.push_back({ alias, {} });
    endResetModel();
}

int AliasSuggestions::rowCount(const QModelIndex& parent) const
{
    // A flat list has no children, so a valid parent gets 0 rows.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant AliasSuggestions::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const auto& row = m_rows[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        // User SCOTT on alias prod shows as "SCOTT@prod", while EditRole gives just "prod" for
        // completion.
        return row.user.isEmpty() ? row.alias : QStringLiteral("%1@%2").arg(row.user, row.alias);
    case Qt::EditRole:
        return row.alias;
    case Qt::UserRole:
        return row.user;
    default:
        return {};
    }
}

}
