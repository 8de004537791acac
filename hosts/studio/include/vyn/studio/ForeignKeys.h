#pragma once

#include "vyn/runtime/Dispatch.h"
#include "vyn/studio/Statement.h"

#include <vector>

namespace vyn::studio {

// A foreign key of a table: its columns refer to the target's columns, position by position.
struct ForeignKey {
    QString name;
    QStringList columns;
    QString target_owner;
    QString target_table;
    QStringList target_columns;
};

// The foreign keys of OWNER.TABLE from the dictionary of `database`, in the order of their names.
std::vector<ForeignKey> foreign_keys_of(const Ref<Dispatch>& database, const QString& owner, const QString& table);

// The foreign keys among the tables of `pick`, read from the dictionary of `database`: one query
// a table, its owner and name bound. Keys to tables outside the pick are left out.
std::vector<ForeignKeyLink> foreign_key_links(const Ref<Dispatch>& database, const std::vector<PickedTable>& pick);

// What a column of OWNER.TABLE refers to by its foreign keys, as "OWNER.TABLE.COLUMN" each.
QStringList column_references(
    const Ref<Dispatch>& database, const QString& owner, const QString& table, const QString& column);

}
