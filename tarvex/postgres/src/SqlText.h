#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvex::postgres {

// A user's statement as the server sends it: ":1", ":2", ... become "$1", "$2", ...;
// "sys.dba_role_privs" becomes the session's own view. Strings, quoted names, dollar-quoted
// bodies and comments are left as they are.
struct Translation {
    std::string text;
    // Every placeholder number, in the order they appear.
    std::vector<int> placeholders;
    bool several_statements = false;
    bool reads_role_view = false;
};

Translation translate(std::string_view sql);

// "CALL [owner.]package.routine(:1, :2, ...)" with one placeholder an argument, in order.
struct CallText {
    std::optional<std::string> owner;
    std::string package;
    std::string routine;
    std::size_t arguments = 0;
};

// The parts of a CALL statement; nullopt for a text that does not start with CALL. A CALL of
// another form raises wrong_statement_kind.
std::optional<CallText> parse_call(std::string_view sql);

// The shown form of a catalog name: a name PostgreSQL folds (lower-case letters, digits, "_" and
// "$") in upper case, any other name exactly.
std::string shown_name(std::string_view name);
// The catalog name a login name stands for: a name in the shown upper-case form in lower case.
std::string role_name(std::string_view login);

}
