/*
 * Holds a fixed list of SQL function names and tells whether a given name is on it. It works as an
 * allowlist: a function that a newer SQLite adds gets false until its name is entered here. Names
 * alone are compared, not argument counts, so the one entry for max covers both its scalar and its
 * aggregate form.
 */
#include "CallableFunctions.h"

#include "SqlLexer.h"

#include <algorithm>
#include <array>

namespace tarvex::engine {

namespace {

// By family, with the names newer SQLite versions add.
constexpr auto kCallable = std::to_array<std::string_view>({
    // core
    "abs", "changes", "char", "coalesce", "concat", "concat_ws", "format", "glob", "hex", "if", "ifnull", "iif",
    "instr", "last_insert_rowid", "length", "like", "likelihood", "likely", "lower", "ltrim", "max", "min",
    "nullif", "octet_length", "printf", "quote", "random", "randomblob", "replace", "round", "rtrim", "sign",
    "soundex", "sqlite_compileoption_get", "sqlite_compileoption_used", "sqlite_offset", "sqlite_source_id",
    "sqlite_version", "substr", "substring", "total_changes", "trim", "typeof", "unhex", "unicode", "unistr",
    "unistr_quote", "unlikely", "upper", "zeroblob",
    // date and time
    "current_date", "current_time", "current_timestamp", "date", "datetime", "julianday", "strftime", "time",
    "timediff", "unixepoch",
    // aggregate
    "avg", "count", "group_concat", "string_agg", "sum", "total",
    // window
    "cume_dist", "dense_rank", "first_value", "lag", "last_value", "lead", "nth_value", "ntile", "percent_rank",
    "rank", "row_number",
    // math
    "acos", "acosh", "asin", "asinh", "atan", "atan2", "atanh", "ceil", "ceiling", "cos", "cosh", "degrees", "exp",
    "floor", "ln", "log", "log10", "log2", "mod", "pi", "pow", "power", "radians", "sin", "sinh", "sqrt", "tan",
    "tanh", "trunc",
    // JSON, and the operators SQLite implements as functions (MATCH for full-text tables)
    "->", "->>", "match", "json", "json_array", "json_array_length", "json_error_position", "json_extract",
    "json_group_array", "json_group_object", "json_insert", "json_object", "json_patch", "json_pretty",
    "json_quote", "json_remove", "json_replace", "json_set", "json_type", "json_valid", "jsonb", "jsonb_array",
    "jsonb_extract", "jsonb_group_array", "jsonb_group_object", "jsonb_insert", "jsonb_object", "jsonb_patch",
    "jsonb_remove", "jsonb_replace", "jsonb_set",
    // full-text ranking and highlighting
    "bm25", "highlight", "snippet",
    // internal: reached only from the statements SQLite's own ALTER TABLE runs
    "sqlite_drop_column", "sqlite_rename_column", "sqlite_rename_quotefix", "sqlite_rename_table",
    "sqlite_rename_test",
});

}

// Scans the list from the start, so the order of the entries carries no meaning and a new name can
// go into whichever family fits. For example, "SUBSTR" matches the entry "substr" and gives true,
// while "load_extension" runs to the end of the list and gives false. Entries must be complete
// names, since a prefix does not match.
bool callable_by_users(std::string_view name) noexcept
{
    return std::any_of(
        kCallable.begin(), kCallable.end(), [&](std::string_view entry) { return equal_ignoring_case(entry, name); });
}

}
