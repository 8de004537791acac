#pragma once

// The one seam between the backend and SQLite: every SQLite call goes through the function table
// returned by sqlite(), which FaultInjection swaps for tests.

#include "tarvex/engine/Connection.h"

#include <sqlite3.h>

#include <memory>
#include <string>
#include <string_view>

namespace tarvex::engine {

struct SqliteApi {
    decltype(&sqlite3_open_v2) open_v2;
    decltype(&sqlite3_close_v2) close_v2;
    decltype(&sqlite3_db_config) db_config;
    decltype(&sqlite3_extended_result_codes) extended_result_codes;
    decltype(&sqlite3_busy_timeout) busy_timeout;
    decltype(&sqlite3_limit) limit;
    decltype(&sqlite3_set_authorizer) set_authorizer;
    decltype(&sqlite3_exec) exec;
    decltype(&sqlite3_prepare_v3) prepare_v3;
    decltype(&sqlite3_step) step;
    decltype(&sqlite3_reset) reset;
    decltype(&sqlite3_finalize) finalize;
    decltype(&sqlite3_clear_bindings) clear_bindings;
    decltype(&sqlite3_bind_null) bind_null;
    decltype(&sqlite3_bind_int64) bind_int64;
    decltype(&sqlite3_bind_double) bind_double;
    decltype(&sqlite3_bind_text) bind_text;
    decltype(&sqlite3_bind_text16) bind_text16;
    decltype(&sqlite3_bind_parameter_count) bind_parameter_count;
    decltype(&sqlite3_bind_parameter_name) bind_parameter_name;
    decltype(&sqlite3_column_count) column_count;
    decltype(&sqlite3_column_name) column_name;
    decltype(&sqlite3_column_type) column_type;
    decltype(&sqlite3_column_int64) column_int64;
    decltype(&sqlite3_column_text) column_text;
    decltype(&sqlite3_column_bytes) column_bytes;
    decltype(&sqlite3_column_value) column_value;
    decltype(&sqlite3_value_type) value_type;
    decltype(&sqlite3_value_int64) value_int64;
    decltype(&sqlite3_value_double) value_double;
    decltype(&sqlite3_value_text) value_text;
    decltype(&sqlite3_value_bytes) value_bytes;
    decltype(&sqlite3_value_blob) value_blob;
    decltype(&sqlite3_stmt_readonly) stmt_readonly;
    decltype(&sqlite3_get_autocommit) get_autocommit;
    decltype(&sqlite3_changes64) changes64;
    decltype(&sqlite3_total_changes64) total_changes64;
    decltype(&sqlite3_errcode) errcode;
    decltype(&sqlite3_errmsg) errmsg;
    decltype(&sqlite3_errstr) errstr;
    decltype(&sqlite3_mprintf) mprintf;
    decltype(&sqlite3_create_module_v2) create_module_v2;
    decltype(&sqlite3_create_collation_v2) create_collation_v2;
    decltype(&sqlite3_declare_vtab) declare_vtab;
    decltype(&sqlite3_vtab_config) vtab_config;
    decltype(&sqlite3_vtab_collation) vtab_collation;
    decltype(&sqlite3_result_int64) result_int64;
    decltype(&sqlite3_result_text) result_text;
    decltype(&sqlite3_result_null) result_null;
    decltype(&sqlite3_vfs_find) vfs_find;
    decltype(&sqlite3_progress_handler) progress_handler;
    decltype(&sqlite3_next_stmt) next_stmt;
    decltype(&sqlite3_stmt_busy) stmt_busy;
    decltype(&sqlite3_complete) complete;
};

const SqliteApi& sqlite() noexcept;

// Installs another table (FaultInjection); nullptr restores the real one.
void set_sqlite_api(const SqliteApi* api) noexcept;
const SqliteApi& real_sqlite() noexcept;

struct DbCloser {
    void operator()(sqlite3* db) const noexcept { sqlite().close_v2(db); }
};
using DbHandle = std::unique_ptr<sqlite3, DbCloser>;

// The server error number for an SQLite result code.
std::int32_t error_number(int rc) noexcept;

// Raises the EngineError for a failed call on `db` (which may be null).
[[noreturn]] void raise(sqlite3* db, int rc, std::string_view statement = {});

inline void check(sqlite3* db, int rc, std::string_view statement = {})
{
    if (rc != SQLITE_OK)
        raise(db, rc, statement);
}

// Opens a file as a connection with the settings every connection of the backend has: extended
// result codes, no double-quoted string literals, a busy timeout.
DbHandle open_database(const std::string& file, int flags);

// A prepared statement of the backend's own, reset before each use.
class Stmt {
public:
    Stmt() = default;
    Stmt(sqlite3* db, std::string_view sql);

    Stmt& bind(int index, const BindValue& value);
    Stmt& bind(int index, std::string_view text);
    Stmt& bind(int index, const std::string& text) { return bind(index, std::string_view(text)); }
    Stmt& bind(int index, std::int64_t value);
    // True on a row; false when done, and then reset for another use. Raises on failure.
    [[nodiscard]] bool step();
    // Steps to the end.
    void run();
    // The first column of the first row as an integer (0 when there is no row); then reset.
    [[nodiscard]] std::int64_t scalar();
    // Resets for another use; bindings stay.
    void reset() noexcept;

    std::int64_t int64(int column) const noexcept { return sqlite().column_int64(m_stmt.get(), column); }
    std::string text(int column) const { return std::string(text_view(column)); }
    // The column's text, valid until the next step or reset (empty for NULL).
    std::string_view text_view(int column) const noexcept;
    bool is_null(int column) const noexcept { return sqlite().column_type(m_stmt.get(), column) == SQLITE_NULL; }

private:
    sqlite3* m_db = nullptr;
    StatementHandle m_stmt;
    std::string m_sql;
};

// Binds one value to a placeholder of `stmt`; raises on failure.
void bind_value(sqlite3* db, sqlite3_stmt* stmt, int index, const BindValue& value, std::string_view statement);

// Runs statements without results (internal scripts).
void exec(sqlite3* db, const char* sql);

// `name` as an SQL identifier, double quotes doubled.
std::string quoted_identifier(std::string_view name);

// A transaction that rolls back unless committed.
class Transaction {
public:
    explicit Transaction(sqlite3* db, const char* begin = "BEGIN IMMEDIATE");
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

private:
    sqlite3* m_db = nullptr;
    bool m_done = false;
};

}
