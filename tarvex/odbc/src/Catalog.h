#pragma once

#include "Handles.h"
#include "tarvex/backend/Values.h"

#include <optional>
#include <string>
#include <vector>

// The database's catalog through ODBC's catalog functions: users (schemas, or catalogs where the
// database has no schemas), their tables and columns, the columns' constraints, and the packages
// (the schemas or catalogs that hold routines) with their routines.
namespace tarvex::odbc {

struct Owner {
    std::string name;
    bool holds_tables = false;
    bool holds_routines = false;
};

struct TableEntry {
    std::string name;
    bool is_view = false;
};

// One column of a table and the first constraint that names it: 'P', 'R', 'C' or 0.
struct ColumnMarker {
    std::string column;
    char type = 0;
};

struct RoutineArgument {
    std::string name;
    // SQL_PARAM_INPUT, SQL_PARAM_INPUT_OUTPUT or SQL_PARAM_OUTPUT.
    SQLSMALLINT mode = SQL_PARAM_INPUT;
    SQLSMALLINT data_type = SQL_VARCHAR;
    std::string type_name;
    SQLULEN size = 0;
    SQLSMALLINT digits = 0;
};

struct Routine {
    std::string name;
    bool function = false;
    RoutineArgument result;
    std::vector<RoutineArgument> arguments;
};

class Catalog {
public:
    // A database with neither schemas nor catalogs has one user, who holds every table: "main" on
    // SQLite, else `session_user`.
    Catalog(const Handle& connection, std::string session_user);

    bool users_are_catalogs() const noexcept { return m_users_are_catalogs; }
    // MySQL or MariaDB: a backslash escapes in a string, and keys are read from
    // information_schema.
    bool mysql_family() const noexcept { return m_mysql_family; }
    // PostgreSQL: its driver writes "{call ...}" as a SELECT, which a procedure refuses.
    bool postgresql() const noexcept { return m_postgresql; }

    // Every schema (or catalog) but the database's own system ones, in the driver's order.
    std::vector<std::string> owner_names();
    // The same, each with whether it holds tables or, holding none, routines.
    std::vector<Owner> owners();
    // The owner's name as stored for a name bound in any case; nullopt where there is none.
    std::optional<std::string> owner_named(std::string_view bound);
    // Whether a bound name may be an owner's stored name, so that a catalog function may be asked
    // with it as it is: no system owner, and where the database has no owners, the sole one (whose
    // catalog functions take no owner, and answer for any).
    bool may_be_stored_owner(std::string_view bound) const;
    // The tables (and with `views` the views) of an owner as stored, in the driver's order; with
    // `name`, only the table of that stored name.
    std::vector<TableEntry> tables(const std::string& owner, const std::string* name, bool views);
    // The stored table name of a table bound in any case: the spelling bound first.
    std::optional<TableEntry> table_named(const std::string& owner, std::string_view bound);
    std::vector<std::string> columns(const std::string& owner, const std::string& table);
    // The primary-key columns, then the foreign-key ones, then those of CHECK constraints.
    std::vector<ColumnMarker> constraints(const std::string& owner, const std::string& table);
    std::vector<Routine> routines(const std::string& package);

private:
    // A catalog function's owner arguments: the catalog, or the schema.
    struct OwnerArguments {
        SQLCHAR* catalog = nullptr;
        SQLSMALLINT catalog_length = 0;
        SQLCHAR* schema = nullptr;
        SQLSMALLINT schema_length = 0;
    };
    OwnerArguments owner_arguments(std::string& owner_text) const;
    // A name written as a search pattern that matches only itself.
    std::string pattern(std::string_view name) const;
    bool has_rows_of(const std::string& owner, bool routines);
    // A table's primary-key columns, then its foreign-key ones: through ODBC's catalog functions,
    // or on MySQL and MariaDB through information_schema.
    std::vector<ColumnMarker> key_markers(const std::string& owner, const std::string& table);
    std::vector<ColumnMarker> mysql_key_markers(const std::string& owner, const std::string& table);
    void add_check_markers(const std::string& owner, const std::string& table, std::vector<ColumnMarker>& markers);

    const Handle& m_connection;
    // Empty where the database has schemas or catalogs.
    std::string m_sole_owner;
    bool m_users_are_catalogs = false;
    bool m_mysql_family = false;
    bool m_postgresql = false;
    std::string m_escape;
    // The CHECK constraint query that works on this database: 0 not tried yet, 1 MariaDB's, 2
    // the standard one, 3 none.
    int m_check_query = 0;
};

// Whether a schema or catalog is one of the database's own (information_schema, pg_catalog, a
// session's temporary schema, ...), never shown as a user or a package.
bool is_system_owner(std::string_view name);

// The value of column `column` (from 1) of the current row as text; nullopt for NULL.
std::optional<std::string> text_cell(const Handle& statement, SQLUSMALLINT column);

}
