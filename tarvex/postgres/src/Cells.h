#pragma once

// The values of a server's results as automation values, and the type oids they are read by.

#include "tarvex/backend/Backend.h"
#include "vyn/runtime/Variant.h"

#include <libpq-fe.h>

#include <array>
#include <string_view>
#include <vector>

namespace tarvex::postgres {

// Type oids of PostgreSQL's built-in types, fixed in its catalog.
namespace oid {
constexpr Oid boolean = 16;
constexpr Oid bytea = 17;
constexpr Oid character = 18;
constexpr Oid name = 19;
constexpr Oid int8 = 20;
constexpr Oid int2 = 21;
constexpr Oid int4 = 23;
constexpr Oid text = 25;
constexpr Oid object_id = 26;
constexpr Oid tuple_id = 27;
constexpr Oid float4 = 700;
constexpr Oid float8 = 701;
constexpr Oid bpchar = 1042;
constexpr Oid varchar = 1043;
constexpr Oid numeric = 1700;
constexpr Oid boolean_array = 1000;
constexpr Oid int4_array = 1007;
constexpr Oid text_array = 1009;
constexpr Oid int8_array = 1016;
constexpr Oid float8_array = 1022;
constexpr Oid unknown = 0;
constexpr Oid any = 2276;
constexpr Oid any_array = 2277;
constexpr Oid any_compatible_array = 5078;
// The object identifier aliases (regclass, regtype, ...): oids that read and write as names.
constexpr std::array<Oid, 11> aliases { 24, 2202, 2203, 2204, 2205, 2206, 3734, 3769, 4089, 4096, 4191 };
}

// A value of the text format by its column's type: integers as Int32 where they fit, else
// Int64; numeric as an integer when it is whole and fits, else Float64; reals as Float64.
vyn::Variant cell_value(const PGresult* result, int row, int column);
// The same into `cell`, whose text buffer a text reuses.
void read_cell(const PGresult* result, int row, int column, vyn::Variant& cell);

// Appends the cells of one row of a result to `cells`.
void append_row(const PGresult* result, int row, backend::CellBuffer& cells);

// The column names of a result.
std::vector<vyn::String> column_names(const PGresult* result);

// The rows of a result; the first `names` columns hold catalog names, given in their shown form.
backend::Rows rows_of(const PGresult* result, int names = 0);

}
