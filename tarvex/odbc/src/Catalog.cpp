#include "Catalog.h"

#include "OdbcText.h"
#include "tarvex/ServerErrors.h"
#include "tarvex/backend/BackendError.h"

#include <algorithm>
#include <array>
#include <map>

namespace tarvex::odbc {

namespace {

// The schemas and catalogs of the databases' own catalogs, never shown as users or packages.
constexpr std::array<std::string_view, 7> kSystemOwners { "information_schema", "mysql", "performance_schema", "sys",
    "pg_catalog", "pg_toast", "sqlite_master" };

// PostgreSQL's sessions' own temporary schemas: pg_temp_<n> and pg_toast_temp_<n>.
bool is_temporary_schema(std::string_view name)
{
    for (std::string_view prefix : { "pg_temp_", "pg_toast_temp_" }) {
        if (name.size() > prefix.size() && same_name(name.substr(0, prefix.size()), prefix))
            return true;
    }
    return false;
}

SQLCHAR* text_argument(std::string& text)
{
    return reinterpret_cast<SQLCHAR*>(text.data());
}

SQLSMALLINT length_of(const std::string& text)
{
    return static_cast<SQLSMALLINT>(text.size());
}

std::string info_text(const Handle& connection, SQLUSMALLINT item)
{
    std::array<char, 256> buffer {};
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(
            SQLGetInfo(connection.get(), item, buffer.data(), static_cast<SQLSMALLINT>(buffer.size()), &length)))
        return {};
    return std::string(buffer.data());
}

// Every row of the statement's result as texts, the columns `wanted` (from 1) of each.
std::vector<std::vector<std::optional<std::string>>> all_rows(
    const Handle& statement, const std::vector<SQLUSMALLINT>& wanted, std::string_view about)
{
    std::vector<std::vector<std::optional<std::string>>> rows;
    while (check(SQLFetch(statement.get()), statement, about, true) != SQL_NO_DATA) {
        auto& row = rows.emplace_back();
        for (auto column : wanted)
            row.push_back(text_cell(statement, column));
    }
    return rows;
}

bool fetch_one(const Handle& statement, std::string_view about)
{
    return check(SQLFetch(statement.get()), statement, about, true) != SQL_NO_DATA;
}

}

bool is_system_owner(std::string_view name)
{
    return is_temporary_schema(name)
        || std::any_of(kSystemOwners.begin(), kSystemOwners.end(),
            [&](std::string_view system) { return same_name(name, system); });
}

std::optional<std::string> text_cell(const Handle& statement, SQLUSMALLINT column)
{
    std::string value;
    // Left unset: the driver writes what is read, and most values are names far shorter than it.
    std::array<char, 4096> buffer; // NOLINT(cppcoreguidelines-pro-type-member-init)
    while (true) {
        SQLLEN indicator = 0;
        auto result = SQLGetData(
            statement.get(), column, SQL_C_CHAR, buffer.data(), static_cast<SQLLEN>(buffer.size()), &indicator);
        if (result == SQL_NO_DATA)
            return value;
        check(result, statement, "reading a value");
        if (indicator == SQL_NULL_DATA)
            return std::nullopt;
        bool truncated = indicator == SQL_NO_TOTAL || indicator >= static_cast<SQLLEN>(buffer.size());
        value.append(buffer.data(), truncated ? buffer.size() - 1 : static_cast<std::size_t>(indicator));
        if (!truncated)
            return value;
    }
}

Catalog::Catalog(const Handle& connection, std::string session_user)
    : m_connection(connection)
{
    SQLUINTEGER schema_usage = 0;
    SQLUINTEGER catalog_usage = 0;
    SQLGetInfo(connection.get(), SQL_SCHEMA_USAGE, &schema_usage, sizeof schema_usage, nullptr);
    SQLGetInfo(connection.get(), SQL_CATALOG_USAGE, &catalog_usage, sizeof catalog_usage, nullptr);
    m_users_are_catalogs = schema_usage == 0;
    auto dbms = info_text(connection, SQL_DBMS_NAME);
    // SQLite's SQL calls the file's own database "main", so that the control's OWNER.TABLE
    // statements run.
    if (schema_usage == 0 && catalog_usage == 0)
        m_sole_owner = dbms == "SQLite" ? "main" : std::move(session_user);
    m_escape = info_text(connection, SQL_SEARCH_PATTERN_ESCAPE);
    m_mysql_family = dbms.find("MySQL") != std::string::npos || dbms.find("MariaDB") != std::string::npos;
    m_postgresql = dbms == "PostgreSQL";
}

Catalog::OwnerArguments Catalog::owner_arguments(std::string& owner_text) const
{
    if (!m_sole_owner.empty())
        return {};
    if (m_users_are_catalogs)
        return { text_argument(owner_text), length_of(owner_text), nullptr, 0 };
    return { nullptr, 0, text_argument(owner_text), length_of(owner_text) };
}

std::string Catalog::pattern(std::string_view name) const
{
    std::string escaped;
    for (char c : name) {
        if (!m_escape.empty() && (c == '%' || c == '_' || std::string_view(m_escape) == std::string_view(&c, 1)))
            escaped += m_escape;
        escaped += c;
    }
    return escaped;
}

std::vector<std::string> Catalog::owner_names()
{
    if (!m_sole_owner.empty())
        return { m_sole_owner };
    Handle statement(SQL_HANDLE_STMT, m_connection.get());
    // SQL_ALL_CATALOGS or SQL_ALL_SCHEMAS, with the other arguments empty: every catalog or schema.
    std::string all = "%";
    std::string none;
    auto about = "the database's schemas";
    auto* catalog = text_argument(m_users_are_catalogs ? all : none);
    auto* schema = text_argument(m_users_are_catalogs ? none : all);
    check(SQLTables(statement.get(), catalog, SQL_NTS, schema, SQL_NTS, text_argument(none), SQL_NTS,
              text_argument(none), SQL_NTS),
        statement, about);
    std::vector<std::string> found;
    for (auto& row : all_rows(statement, { static_cast<SQLUSMALLINT>(m_users_are_catalogs ? 1 : 2) }, about)) {
        if (row[0] && !row[0]->empty() && !is_system_owner(*row[0]))
            found.push_back(std::move(*row[0]));
    }
    return found;
}

std::vector<Owner> Catalog::owners()
{
    std::vector<Owner> found;
    for (auto& name : owner_names()) {
        bool tables = has_rows_of(name, false);
        bool routines = !tables && has_rows_of(name, true);
        found.push_back(Owner { std::move(name), tables, routines });
    }
    return found;
}

bool Catalog::has_rows_of(const std::string& owner, bool routines)
{
    Handle statement(SQL_HANDLE_STMT, m_connection.get());
    std::string owner_text = m_users_are_catalogs ? owner : pattern(owner);
    auto arguments = owner_arguments(owner_text);
    std::string any = "%";
    std::string types = "TABLE,VIEW";
    auto result = routines ? SQLProcedures(statement.get(), arguments.catalog, arguments.catalog_length,
                      arguments.schema, arguments.schema_length, text_argument(any), SQL_NTS)
                           : SQLTables(statement.get(), arguments.catalog, arguments.catalog_length, arguments.schema,
                               arguments.schema_length, text_argument(any), SQL_NTS, text_argument(types), SQL_NTS);
    check(result, statement, owner);
    return fetch_one(statement, owner);
}

std::optional<std::string> Catalog::owner_named(std::string_view bound)
{
    auto all = owner_names();
    auto exact = std::find(all.begin(), all.end(), bound);
    if (exact == all.end())
        exact = std::find_if(all.begin(), all.end(), [&](const std::string& name) { return same_name(name, bound); });
    if (exact == all.end())
        return std::nullopt;
    return *exact;
}

bool Catalog::may_be_stored_owner(std::string_view bound) const
{
    return m_sole_owner.empty() ? !is_system_owner(bound) : same_name(bound, m_sole_owner);
}

std::vector<TableEntry> Catalog::tables(const std::string& owner, const std::string* name, bool views)
{
    Handle statement(SQL_HANDLE_STMT, m_connection.get());
    std::string owner_text = m_users_are_catalogs ? owner : pattern(owner);
    auto arguments = owner_arguments(owner_text);
    std::string table = name ? pattern(*name) : "%";
    std::string types = views ? "TABLE,VIEW" : "TABLE";
    check(SQLTables(statement.get(), arguments.catalog, arguments.catalog_length, arguments.schema,
              arguments.schema_length, text_argument(table), SQL_NTS, text_argument(types), SQL_NTS),
        statement, owner);
    std::vector<TableEntry> found;
    for (auto& row : all_rows(statement, { 3, 4 }, owner)) {
        if (row[0] && (!name || *row[0] == *name))
            found.push_back(TableEntry { std::move(*row[0]), row[1] && same_name(*row[1], "VIEW") });
    }
    return found;
}

std::optional<TableEntry> Catalog::table_named(const std::string& owner, std::string_view bound)
{
    std::string spelled(bound);
    auto found = tables(owner, &spelled, true);
    if (found.empty()) {
        found = tables(owner, nullptr, true);
        std::erase_if(found, [&](const TableEntry& table) { return !same_name(table.name, bound); });
    }
    if (found.empty())
        return std::nullopt;
    return found.front();
}

namespace {

// MariaDB's CHECK_CONSTRAINTS names a column constraint after its column (LEVEL "Column"); a
// table constraint's clause writes each column it reads in backquotes.
constexpr const char* kMariaDbChecks
    = "SELECT CONSTRAINT_NAME, LEVEL, CHECK_CLAUSE FROM information_schema.CHECK_CONSTRAINTS"
      " WHERE CONSTRAINT_SCHEMA = ? AND TABLE_NAME = ?";
// MySQL's and MariaDB's primary-key columns, then their foreign-key ones, of a table, in one
// query. Their drivers' SQLForeignKeys joins KEY_COLUMN_USAGE with itself without naming a schema,
// which reads every table of the server (1.3 s with 10,000 tables) and sees only keys that refer to
// a primary key; their SQLPrimaryKeys takes longer than this whole query.
constexpr const char* kMySqlKeys = "SELECT COLUMN_NAME, CASE WHEN CONSTRAINT_NAME = 'PRIMARY' THEN 'P' ELSE 'R' END, ''"
                                   " FROM information_schema.KEY_COLUMN_USAGE"
                                   " WHERE TABLE_SCHEMA = ? AND TABLE_NAME = ? AND (CONSTRAINT_NAME = 'PRIMARY' OR "
                                   "REFERENCED_TABLE_NAME IS NOT NULL)"
                                   " ORDER BY CONSTRAINT_NAME <> 'PRIMARY', CONSTRAINT_NAME, ORDINAL_POSITION";
// MySQL's and MariaDB's columns of a table, the names only: their drivers' SQLColumns works out
// every ODBC column of every row on the server and sends them all: for 1,000 columns 3.7-4.7 ms
// of the server's against 2.0-2.4 ms for this query. The schema is matched in its case, as their SQLColumns does.
constexpr const char* kMySqlColumns = "SELECT TABLE_NAME, COLUMN_NAME FROM information_schema.COLUMNS"
                                      " WHERE TABLE_SCHEMA = BINARY ? AND TABLE_NAME = ? ORDER BY ORDINAL_POSITION";
// The standard's: the columns of each CHECK constraint in CONSTRAINT_COLUMN_USAGE.
constexpr const char* kStandardChecks
    = "SELECT u.COLUMN_NAME, 'Column', '' FROM information_schema.CHECK_CONSTRAINTS c"
      " JOIN information_schema.CONSTRAINT_COLUMN_USAGE u"
      " ON u.CONSTRAINT_SCHEMA = c.CONSTRAINT_SCHEMA AND u.CONSTRAINT_NAME = c.CONSTRAINT_NAME"
      " WHERE u.TABLE_SCHEMA = ? AND u.TABLE_NAME = ?";

// The columns `wanted` (from 1) of the rows of a query with two text values bound; nullopt where
// the database cannot run it.
std::optional<std::vector<std::vector<std::optional<std::string>>>> try_rows(const Handle& connection, const char* sql,
    std::string first, std::string second, const std::vector<SQLUSMALLINT>& wanted = { 1, 2, 3 })
{
    Handle statement(SQL_HANDLE_STMT, connection.get());
    std::array<SQLLEN, 2> lengths { static_cast<SQLLEN>(first.size()), static_cast<SQLLEN>(second.size()) };
    std::array<std::string*, 2> values { &first, &second };
    for (SQLUSMALLINT i = 0; i < 2; ++i) {
        if (!SQL_SUCCEEDED(SQLBindParameter(statement.get(), i + 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR,
                std::max<SQLULEN>(values[i]->size(), 1), 0, values[i]->data(), lengths[i], &lengths[i])))
            return std::nullopt;
    }
    if (!SQL_SUCCEEDED(SQLExecDirect(statement.get(), reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql)), SQL_NTS)))
        return std::nullopt;
    return all_rows(statement, wanted, sql);
}

// The column names of rows of (table name, column name), those of `table` as stored only: a
// driver's pattern, and MariaDB's comparison, match a name in any case.
std::vector<std::string> column_names(
    std::vector<std::vector<std::optional<std::string>>> rows, const std::string& table)
{
    std::vector<std::string> found;
    for (auto& row : rows) {
        if (row[0] && *row[0] == table && row[1])
            found.push_back(std::move(*row[1]));
    }
    return found;
}

}

std::vector<std::string> Catalog::columns(const std::string& owner, const std::string& table)
{
    if (m_mysql_family) {
        if (auto rows = try_rows(m_connection, kMySqlColumns, owner, table, { 1, 2 }))
            return column_names(*rows, table);
    }
    Handle statement(SQL_HANDLE_STMT, m_connection.get());
    std::string owner_text = m_users_are_catalogs ? owner : pattern(owner);
    auto arguments = owner_arguments(owner_text);
    std::string table_text = pattern(table);
    std::string any = "%";
    check(SQLColumns(statement.get(), arguments.catalog, arguments.catalog_length, arguments.schema,
              arguments.schema_length, text_argument(table_text), SQL_NTS, text_argument(any), SQL_NTS),
        statement, table);
    return column_names(all_rows(statement, { 3, 4 }, table), table);
}

std::vector<ColumnMarker> Catalog::constraints(const std::string& owner, const std::string& table)
{
    auto markers = m_mysql_family ? mysql_key_markers(owner, table) : key_markers(owner, table);
    add_check_markers(owner, table, markers);
    return markers;
}

std::vector<ColumnMarker> Catalog::key_markers(const std::string& owner, const std::string& table)
{
    std::vector<ColumnMarker> markers;
    std::string owner_text = owner;
    std::string table_text = table;
    auto arguments = owner_arguments(owner_text);
    {
        Handle statement(SQL_HANDLE_STMT, m_connection.get());
        check(SQLPrimaryKeys(statement.get(), arguments.catalog, arguments.catalog_length, arguments.schema,
                  arguments.schema_length, text_argument(table_text), length_of(table_text)),
            statement, table);
        for (auto& row : all_rows(statement, { 4 }, table))
            markers.push_back(ColumnMarker { row[0].value_or(""), 'P' });
    }
    Handle statement(SQL_HANDLE_STMT, m_connection.get());
    check(
        SQLForeignKeys(statement.get(), nullptr, 0, nullptr, 0, nullptr, 0, arguments.catalog, arguments.catalog_length,
            arguments.schema, arguments.schema_length, text_argument(table_text), length_of(table_text)),
        statement, table);
    for (auto& row : all_rows(statement, { 8 }, table))
        markers.push_back(ColumnMarker { row[0].value_or(""), 'R' });
    return markers;
}

std::vector<ColumnMarker> Catalog::mysql_key_markers(const std::string& owner, const std::string& table)
{
    auto rows = try_rows(m_connection, kMySqlKeys, owner, table);
    if (!rows)
        throw backend::BackendError(server_error::sql_error, "the keys of " + table + " cannot be read");
    std::vector<ColumnMarker> markers;
    for (auto& row : *rows)
        markers.push_back(ColumnMarker { row[0].value_or(""), row[1] == std::optional<std::string>("P") ? 'P' : 'R' });
    return markers;
}

void Catalog::add_check_markers(const std::string& owner, const std::string& table, std::vector<ColumnMarker>& markers)
{
    std::optional<std::vector<std::vector<std::optional<std::string>>>> rows;
    // A schema-qualified database's CHECK_CONSTRAINTS names schemas, a catalog-only one catalogs.
    while (m_check_query < 3 && !rows) {
        if (m_check_query == 0)
            m_check_query = 1;
        rows = try_rows(m_connection, m_check_query == 1 ? kMariaDbChecks : kStandardChecks, owner, table);
        if (!rows)
            ++m_check_query;
    }
    if (!rows)
        return;
    std::vector<std::string> table_columns;
    for (auto& row : *rows) {
        if (!row[0])
            continue;
        if (row[1] && same_name(*row[1], "Column")) {
            markers.push_back(ColumnMarker { *row[0], 'C' });
            continue;
        }
        if (table_columns.empty())
            table_columns = columns(owner, table);
        for (const auto& column : table_columns) {
            if (row[2] && row[2]->find("`" + column + "`") != std::string::npos)
                markers.push_back(ColumnMarker { column, 'C' });
        }
    }
}

std::vector<Routine> Catalog::routines(const std::string& package)
{
    Handle statement(SQL_HANDLE_STMT, m_connection.get());
    std::string owner_text = m_users_are_catalogs ? package : pattern(package);
    auto arguments = owner_arguments(owner_text);
    std::string any = "%";
    check(SQLProcedures(statement.get(), arguments.catalog, arguments.catalog_length, arguments.schema,
              arguments.schema_length, text_argument(any), SQL_NTS),
        statement, package);
    std::vector<Routine> found;
    std::map<std::string, std::size_t> by_name;
    for (auto& row : all_rows(statement, { 3, 8 }, package)) {
        if (!row[0])
            continue;
        by_name.emplace(*row[0], found.size());
        found.push_back(Routine { std::move(*row[0]), row[1] == std::optional<std::string>("2"), {}, {} });
    }
    Handle columns(SQL_HANDLE_STMT, m_connection.get());
    owner_text = m_users_are_catalogs ? package : pattern(package);
    arguments = owner_arguments(owner_text);
    // No column pattern: a function's result has no name, which "%" would not match.
    check(SQLProcedureColumns(columns.get(), arguments.catalog, arguments.catalog_length, arguments.schema,
              arguments.schema_length, text_argument(any), SQL_NTS, nullptr, 0),
        columns, package);
    std::map<std::string, std::vector<std::pair<int, RoutineArgument>>> arguments_of;
    for (auto& row : all_rows(columns, { 3, 4, 5, 6, 7, 8, 10, 18 }, package)) {
        auto routine = by_name.find(row[0].value_or(""));
        if (routine == by_name.end())
            continue;
        auto number = [&](std::size_t column) { return row[column] ? std::stol(*row[column]) : 0L; };
        RoutineArgument argument { row[1].value_or(""), static_cast<SQLSMALLINT>(number(2)),
            static_cast<SQLSMALLINT>(number(3)), row[4].value_or(""), static_cast<SQLULEN>(number(5)),
            static_cast<SQLSMALLINT>(number(6)) };
        auto& target = found[routine->second];
        if (argument.mode == SQL_RETURN_VALUE) {
            target.function = true;
            target.result = std::move(argument);
        } else if (argument.mode == SQL_PARAM_INPUT || argument.mode == SQL_PARAM_INPUT_OUTPUT
            || argument.mode == SQL_PARAM_OUTPUT) {
            arguments_of[target.name].emplace_back(static_cast<int>(number(7)), std::move(argument));
        }
    }
    for (auto& routine : found) {
        auto& listed = arguments_of[routine.name];
        std::stable_sort(listed.begin(), listed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (auto& [position, argument] : listed)
            routine.arguments.push_back(std::move(argument));
    }
    return found;
}

}
