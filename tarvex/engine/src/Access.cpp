#include "Access.h"

#include "CallableFunctions.h"
#include "SqlLexer.h"
#include "tarvex/ServerErrors.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include <array>

namespace tarvex::engine {

namespace {

// Pragmas that only report, with or without an object as their argument.
constexpr std::array<std::string_view, 10> kReportsOnObject { "table_info", "table_xinfo", "index_list", "index_info",
    "index_xinfo", "foreign_key_list", "foreign_key_check", "integrity_check", "quick_check", "table_list" };
// Those of them whose argument is a table.
constexpr std::array<std::string_view, 5> kTakesTable { "table_info", "table_xinfo", "index_list", "foreign_key_list",
    "foreign_key_check" };
// Pragmas that report when they are given no value.
constexpr std::array<std::string_view, 16> kReportsWithoutValue { "database_list", "collation_list", "function_list",
    "module_list", "pragma_list", "compile_options", "schema_version", "user_version", "data_version", "page_count",
    "page_size", "encoding", "freelist_count", "foreign_keys", "application_id", "journal_mode" };

template<std::size_t N>
bool listed(const std::array<std::string_view, N>& names, std::string_view name)
{
    for (auto entry : names) {
        if (equal_ignoring_case(entry, name))
            return true;
    }
    return false;
}

// SQLite passes null for arguments an action does not have, and building a std::string from null
// is undefined. A missing name therefore becomes an empty one.
std::string text(const char* value)
{
    return value ? value : "";
}

}

Access::Access(std::string user, bool dba)
    : m_user(std::move(user))
    , m_dba(dba)
{
}

int Access::authorize(
    void* self, int action, const char* first, const char* second, const char* database, const char* inside) noexcept
{
    auto& access = *static_cast<Access*>(self);
    if (access.m_internal)
        return SQLITE_OK;
    try {
        return access.decide(action, first, second, database, inside);
    } catch (...) {
        return SQLITE_DENY;
    }
}

// Returns quietly when no refusal is recorded, which leaves other SQLite failures to the caller.
void Access::raise_if_denied(int rc, std::string_view statement) const
{
    // SQLite reports a refused function as a plain error, not as SQLITE_AUTH.
    if (rc == SQLITE_OK || !m_denial)
        return;
    throw EngineError(m_denial->number, m_denial->detail, rc, std::string(statement));
}

const WrittenNames& Access::names() const
{
    if (!m_names)
        m_names.emplace(m_statement);
    return *m_names;
}

int Access::decide(int action, const char* first, const char* second, const char* database, const char* inside)
{
    auto db = text(database);
    switch (action) {
    case SQLITE_READ:
        return read(db, first, second, inside);
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE:
    case SQLITE_CREATE_INDEX:
    case SQLITE_CREATE_TRIGGER:
    case SQLITE_CREATE_VIEW:
    case SQLITE_CREATE_VTABLE:
    case SQLITE_DROP_INDEX:
    case SQLITE_DROP_TABLE:
    case SQLITE_DROP_TRIGGER:
    case SQLITE_DROP_VIEW:
    case SQLITE_DROP_VTABLE:
    case SQLITE_ANALYZE:
    case SQLITE_REINDEX:
    case SQLITE_CREATE_TABLE:
        return change(db, first, inside);
    case SQLITE_ALTER_TABLE:
        // ALTER TABLE names the database first and the table second.
        return change(text(first), second, inside);
    case SQLITE_CREATE_TEMP_INDEX:
    case SQLITE_CREATE_TEMP_TABLE:
    case SQLITE_CREATE_TEMP_TRIGGER:
    case SQLITE_CREATE_TEMP_VIEW:
    case SQLITE_DROP_TEMP_INDEX:
    case SQLITE_DROP_TEMP_TABLE:
    case SQLITE_DROP_TEMP_TRIGGER:
    case SQLITE_DROP_TEMP_VIEW:
        return change("temp", first, inside);
    case SQLITE_ATTACH:
    case SQLITE_DETACH:
        return deny(server_error::no_privilege, "schemas are attached with \"tvxadmin attach\", not by a statement");
    case SQLITE_PRAGMA:
        return pragma(first, second, db);
    case SQLITE_FUNCTION:
        // The function's name comes second.
        return call(second);
    case SQLITE_TRANSACTION:
    case SQLITE_SAVEPOINT:
        // An open transaction would hold its locks for as long as the user liked.
        return deny(server_error::no_privilege,
            "every statement is a transaction of its own; BEGIN, COMMIT, ROLLBACK and SAVEPOINT are not allowed");
    default:
        return SQLITE_OK;
    }
}

int Access::read(const std::string& database, const char* table, const char* column, const char* inside)
{
    auto name = text(table);
    if (!reached_as_written(database, name, inside))
        return deny_unreachable(name);
    if (database.empty() && text(column).empty() && !inside)
        m_unqualified_reads.push_back(name);
    if (database == "temp" && name.starts_with("tvx_"))
        m_reads_dictionary = true;
    if (database != "sys")
        return SQLITE_OK;
    if (name == "users" && text(column) == "password_hash")
        return deny(server_error::no_privilege, "password hashes cannot be read");
    if (name == "role_grants" && !m_dba)
        return deny(server_error::no_privilege,
            fmt::format("{} may not read sys.dba_role_privs; that needs the role DBA", m_user));
    return SQLITE_OK;
}

int Access::change(const std::string& database, const char* object, const char* inside)
{
    if (!reached_as_written(database, text(object), inside))
        return deny_unreachable(text(object));
    if (database == "sys")
        return deny(server_error::no_privilege, "the catalog (sys) is changed only with tvxadmin");
    // ALTER TABLE rewrites what the temporary schema says about the table; SQLite itself keeps
    // users' own statements from writing a schema table.
    if (database == "temp" && text(object) == "sqlite_temp_master")
        return SQLITE_OK;
    if (database == "temp")
        return deny(server_error::no_privilege, "the temporary schema holds the dictionary and cannot be changed");
    if (database.empty() || database == m_user || m_dba)
        return SQLITE_OK;
    // DDL reaches the schema table first; that is the schema itself, not a table of it.
    auto name = text(object);
    auto what = name.empty() || name.starts_with("sqlite_") ? fmt::format("the schema of {}", database)
                                                            : fmt::format("{}.{}", database, name);
    return deny(server_error::no_privilege,
        fmt::format("{} may not change {}; only its owner or a holder of DBA may", m_user, what));
}

int Access::pragma(const char* name, const char* argument, const std::string& database)
{
    auto pragma_name = text(name);
    if (argument && database.empty() && listed(kTakesTable, pragma_name))
        m_pragma_tables.emplace_back(argument);
    if (listed(kReportsOnObject, pragma_name) || (!argument && listed(kReportsWithoutValue, pragma_name)))
        return SQLITE_OK;
    return deny(
        server_error::no_privilege, fmt::format("PRAGMA {} changes the connection and is not allowed", pragma_name));
}

int Access::call(const char* function)
{
    auto name = text(function);
    if (callable_by_users(name))
        return SQLITE_OK;
    return deny(server_error::no_privilege,
        fmt::format("statements may not call the function {}; SQLite's core, date, JSON, math, aggregate, window "
                    "and full-text ranking functions are available",
            name));
}

// SQLite looks an unqualified name up in every attached schema after the user's own, the
// dictionary's and the catalog's. A table of another user is reached as written when the
// statement names that user's schema and writes the table's name, if at all, after it: a foreign
// key's parent table is read without being written. Reads inside a view or trigger follow that
// object's own schema.
bool Access::reached_as_written(const std::string& database, std::string_view table, const char* inside) const
{
    if (inside || database.empty() || database == m_user || database == "temp" || database == "sys")
        return true;
    const auto& written = names();
    return written.qualifies(database) && (!written.writes_alone(table) || written.qualifies(database, table));
}

int Access::deny_unreachable(std::string_view table)
{
    return deny(server_error::sql_error, unreachable_table(table));
}

std::string unreachable_table(std::string_view table)
{
    return fmt::format("no such table: {} (another user's table is written OWNER.TABLE)", table);
}

// A later refusal replaces an earlier one, so the error reports the latest. SQLITE_DENY stops the
// whole statement, where SQLITE_IGNORE would let a refused column read as NULL.
int Access::deny(std::int32_t number, std::string_view detail)
{
    m_denial = Denial { number, std::string(detail) };
    return SQLITE_DENY;
}

}
