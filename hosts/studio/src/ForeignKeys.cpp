#include "vyn/studio/ForeignKeys.h"

#include "tarvex/Client.h"
#include "vyn/studio/TreePick.h"
#include "vyn/widgets/qt/Text.h"

namespace vyn::studio {

namespace {

using widgets::qt::to_string;

// Each row: a foreign key of the table, one of its columns, and the table and column that this
// column refers to, in key order.
constexpr StringView kForeignKeysQuery
    = u"select a.constraint_name, c.column_name, r.owner, r.table_name, rc.column_name"
      u" from all_constraints a"
      u" join all_cons_columns c on c.owner = a.owner and c.table_name = a.table_name"
      u" and c.constraint_name = a.constraint_name"
      u" join all_constraints r on r.owner = a.r_owner and r.constraint_name = a.r_constraint_name"
      u" join all_cons_columns rc on rc.owner = r.owner and rc.table_name = r.table_name"
      u" and rc.constraint_name = r.constraint_name and rc.position = c.position"
      u" where a.constraint_type = 'R' and a.owner = :1 and a.table_name = :2"
      u" order by a.constraint_name, c.position";

std::optional<std::size_t> index_of(const std::vector<PickedTable>& pick, const QString& owner, const QString& table)
{
    for (std::size_t i = 0; i < pick.size(); ++i)
        if (pick[i].owner == owner && pick[i].table == table)
            return i;
    return std::nullopt;
}

}

std::vector<ForeignKey> foreign_keys_of(const Ref<Dispatch>& database, const QString& owner, const QString& table)
{
    std::vector<ForeignKey> keys;
    auto rows
        = tarvex::client::Database(database).create_dynaset(kForeignKeysQuery, to_string(owner), to_string(table));
    for (; !rows.eof(); rows.move_next()) {
        auto text = [&](std::int32_t field) { return to_qstring(rows.field_at(field).value().to_string()); };
        if (keys.empty() || keys.back().name != text(0))
            keys.push_back({ text(0), {}, text(2), text(3), {} });
        keys.back().columns << text(1);
        keys.back().target_columns << text(4);
    }
    return keys;
}

std::vector<ForeignKeyLink> foreign_key_links(const Ref<Dispatch>& database, const std::vector<PickedTable>& pick)
{
    std::vector<ForeignKeyLink> links;
    if (pick.size() < 2)
        return links;
    for (std::size_t from = 0; from < pick.size(); ++from)
        for (auto& key : foreign_keys_of(database, pick[from].owner, pick[from].table))
            if (auto to = index_of(pick, key.target_owner, key.target_table))
                links.push_back({ from, *to, std::move(key.columns), std::move(key.target_columns) });
    return links;
}

QStringList column_references(
    const Ref<Dispatch>& database, const QString& owner, const QString& table, const QString& column)
{
    QStringList references;
    for (const auto& key : foreign_keys_of(database, owner, table))
        for (qsizetype i = 0; i < key.columns.size(); ++i)
            if (key.columns[i] == column)
                references << QStringList { key.target_owner, key.target_table, key.target_columns[i] }.join(
                    QLatin1Char('.'));
    return references;
}

}
