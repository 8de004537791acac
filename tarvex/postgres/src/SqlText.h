#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvex::postgres {

// A user's statement as the server sends it: ":1", ":2", ... become "$1", "$2", ...;
// "sys.dba_role_privs" becomes "dba_role_privs". Strings, quoted names, dollar-quoted bodies and
// comments are left as they are, read as PostgreSQL reads them: a string goes on after a line
// break and a quote ('a'<newline>'b'), a "--" comment ends at a line feed or a carriage return,
// and where the session's standard_conforming_strings is off (`standard_strings` false) a
// backslash escapes in every string.
struct Translation {
    std::string text;
    // Every placeholder number, in the order they appear.
    std::vector<int> placeholders;
    bool several_statements = false;
    bool reads_role_view = false;
    // A query that changes nothing by its own words, so that running it again only reads again:
    // it starts with SELECT, VALUES, TABLE, WITH or "(" and holds no INSERT, UPDATE, DELETE,
    // MERGE or INTO (SELECT INTO makes a table). Functions it calls may still write.
    bool plain_query = false;
    // A change that returns no rows by its own words: it starts with INSERT, UPDATE, DELETE or
    // MERGE and holds no RETURNING. The server describes such a statement as giving no rows even
    // where a rule of the table runs something else in its place.
    bool change_without_rows = false;
    // The dictionary views (all_tables, ..., dba_role_privs for sys.dba_role_privs) the statement
    // names without a schema, each once, which the statement is to be given as common table
    // expressions at `views_at` of `text`: a WITH of their own there, or where the statement
    // starts with its own WITH, the first of its list. Empty for a statement that cannot start
    // with WITH (EXPLAIN, CREATE, ...), which then names the user's own objects, and where the
    // statement defines a common table expression of that name itself.
    std::vector<std::string> views;
    std::size_t views_at = 0;
    bool views_join_with = false;
};

Translation translate(std::string_view sql, bool standard_strings = true);

// "CALL [owner.]package.routine(:1, :2::type, ...)" with one placeholder an argument, in order.
struct CallText {
    std::optional<std::string> owner;
    std::string package;
    std::string routine;
    // One an argument: the type written after its placeholder, as written except that each run of
    // white space or comments is one space; nullopt where none is written. It picks an overload
    // and is only ever compared with the catalog's type names.
    std::vector<std::optional<std::string>> types;
};

// The parts of a CALL statement; nullopt for a text that does not start with CALL. A CALL of
// another form raises wrong_statement_kind; so does a type after "::" that holds anything but
// names, numbers, ".", and brackets with "," inside.
std::optional<CallText> parse_call(std::string_view sql, bool standard_strings = true);

// Whether a type written in a CALL names the catalog's type name (format_type's text): the same
// without regard to ASCII case.
bool same_type_name(std::string_view written, std::string_view catalog) noexcept;

// The shown form of a catalog name: a name PostgreSQL folds (lower-case letters, digits, "_" and
// "$") in upper case, any other name exactly.
std::string shown_name(std::string_view name);
// Whether PostgreSQL reads the name unquoted as it is: lower-case letters, digits, "_" and "$",
// not starting with a digit or "$" (a keyword aside).
bool is_folded_name(std::string_view name) noexcept;
// The catalog name a login name stands for: a name in the shown upper-case form in lower case.
std::string role_name(std::string_view login);

}
