#pragma once

// SQL texts of the large schemas the benchmarks load into an embedded database.

#include <fmt/format.h>

#include <string>
#include <string_view>

namespace vyn::bench {

// `count` small tables T00001, T00002, ..., each with a primary key and one other column.
inline std::string many_tables_script(int count)
{
    std::string sql;
    for (int i = 1; i <= count; ++i)
        sql += fmt::format("CREATE TABLE T{:05}(ID INTEGER PRIMARY KEY, NAME TEXT);\n", i);
    return sql;
}

// The table WIDE of `columns` columns: a primary key, a foreign key to `referenced` on every fourth
// column and a check on every other one.
inline std::string wide_table_script(int columns, std::string_view referenced)
{
    std::string sql = "CREATE TABLE WIDE(C0001 INTEGER PRIMARY KEY";
    for (int i = 2; i <= columns; ++i) {
        sql += fmt::format(", C{:04} INTEGER", i);
        if (i % 4 == 0)
            sql += fmt::format(" REFERENCES {}", referenced);
        else if (i % 2 == 0)
            sql += fmt::format(" CHECK (C{:04} >= 0)", i);
    }
    return sql + ");\n";
}

}
