#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvex::odbc {

// A user's statement as the driver gets it: ":1", ":2", ... become "?" outside strings, quoted
// names and comments. ODBC's markers are positional, so `placeholders` says which value each
// marker takes (a number may repeat).
struct Translation {
    std::string text;
    std::vector<int> placeholders;
    bool several_statements = false;
};

// `backslash_escapes`: the database reads a backslash in a string as escaping the next character
// (MySQL and MariaDB do by default).
Translation translate(std::string_view sql, bool backslash_escapes);

// The attribute "KEY=value" of a connection string. A value that holds ";", "{", "}" or "=", or
// starts or ends with a space, is written in ODBC's braces with every "}" doubled, so that no value
// can end the braces and add attributes of its own; any other is written bare, since some drivers
// (PostgreSQL's) keep braces as part of the value.
std::string connection_attribute(std::string_view key, std::string_view value);

// The keys of a connection string ("DSN=a;Driver={x;y}" gives DSN and Driver, upper-cased);
// nullopt where a braced value does not close.
std::optional<std::vector<std::string>> connection_keys(std::string_view text);

// "CALL [owner.]package.routine(:1, :2, ...)", one placeholder an argument in order; a name may be
// written in double quotes or backquotes.
struct CallText {
    std::optional<std::string> owner;
    std::string package;
    std::string routine;
    std::size_t arguments = 0;
};

// The parts of a CALL; nullopt for a text that does not start with CALL. A CALL of another form
// raises wrong_statement_kind.
std::optional<CallText> parse_call(std::string_view sql);

// Whether two names are the same without regard to ASCII case.
bool same_name(std::string_view a, std::string_view b) noexcept;

}
