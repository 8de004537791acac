#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarvex::engine {

struct CheckClause {
    // The name given with CONSTRAINT, or empty.
    std::string name;
    // The expression inside the parentheses, as written.
    std::string expression;
    // The table's columns the expression mentions, spelled as `columns` gives them, in order of
    // first mention; for a column's own CHECK that mentions none, that column.
    std::vector<std::string> columns;
};

struct KeyClause {
    // The name given with CONSTRAINT, or empty.
    std::string name;
    // The key's columns as written: the list in parentheses, or the column the clause belongs to.
    std::vector<std::string> columns;
};

struct KeyClauses {
    std::optional<KeyClause> primary_key;
    std::vector<KeyClause> foreign_keys;
    std::vector<KeyClause> unique_keys;
};

// The PRIMARY KEY, foreign-key (FOREIGN KEY or a column's REFERENCES) and UNIQUE clauses of a
// CREATE TABLE text, each kind in definition order. Any input is safe, as for read_checks.
KeyClauses read_key_clauses(std::string_view create_table);

// The CHECK clauses of a CREATE TABLE text in definition order. `columns` are the table's column
// names (matched without regard to ASCII case). Any input is safe: text that is not a CREATE
// TABLE statement, or is cut off, yields the clauses found up to where it stops making sense.
std::vector<CheckClause> read_checks(std::string_view create_table, std::span<const std::string> columns);

struct TableClauses {
    std::vector<CheckClause> checks;
    KeyClauses keys;
};

// read_checks and read_key_clauses together, the text read once.
TableClauses read_table_clauses(std::string_view create_table, std::span<const std::string> columns);

}
