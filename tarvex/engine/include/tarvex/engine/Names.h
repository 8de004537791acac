#pragma once

#include <string>
#include <string_view>

namespace tarvex::engine {

// A name folded to upper case as unquoted names are, by Unicode's full case mapping (UTF-8).
[[nodiscard]] std::string fold_name(std::string_view name);

// The key under which names compare as the catalog browser sees them: the name upper-cased as
// fold_name does, then case-folded, so that two names the browser upper-cases alike share a key.
// ASCII names get their lower-case form; text that is not UTF-8 is its own key.
[[nodiscard]] std::string name_key(std::string_view name);

// Orders names by their keys; for ASCII names this is SQLite's NOCASE order.
[[nodiscard]] int compare_names(std::string_view a, std::string_view b);

// The name as SQLite's SQL reads it: unchanged where it is a plain identifier (ASCII letters,
// digits, "_" and "$", not starting with a digit or "$") and no keyword, else in double quotes
// with any inside doubled.
[[nodiscard]] std::string sql_name(std::string_view name);

// Checks a user or role name: not empty, valid UTF-8, no control characters, no "/", and not one
// of the schema names SQLite reserves ("MAIN", "TEMP", "SYS"). Raises invalid_name otherwise.
void check_user_name(std::string_view name);

// Checks a password being set: not empty, one line (it may hold "/"). Raises invalid_password.
void check_new_password(std::string_view password);

}
