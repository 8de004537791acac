#pragma once

#include <string_view>

// The dictionary queries of a catalog browser's expansions, as the control sends them; every
// name is a bind value, upper-cased first.
namespace tarvex::catalog {

// The tables of a user: :1 the owner.
inline constexpr std::u16string_view kTablesQuery = u"select table_name from all_tables where owner = :1";
// The columns of a table: :1 the table, :2 the owner.
inline constexpr std::u16string_view kColumnsQuery
    = u"select column_name from all_tab_columns where table_name = :1 and owner = :2";
// The primary-key, foreign-key and check rows of a table's columns: :1 and :2 the table, :3 and :4
// the owner.
inline constexpr std::u16string_view kConstraintsQuery
    = u"select b.column_name, a.constraint_type from all_constraints a, all_cons_columns b"
      u" where a.table_name = :1 and b.table_name = :2 and a.owner = :3 and b.owner = :4"
      u" and a.constraint_type in ('P', 'R', 'C') and a.constraint_name = b.constraint_name";

}
