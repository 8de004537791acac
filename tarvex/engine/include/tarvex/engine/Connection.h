#pragma once

#include "tarvex/backend/Objects.h"
#include "tarvex/backend/Values.h"
#include "tarvex/engine/Package.h"
#include "tarvex/engine/StatementLimit.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace tarvex::engine {

// The seam's values and descriptions, under the engine's names.
using backend::BindValue;
using backend::NoValue;
using backend::ObjectDescription;

enum class ColumnType : std::uint8_t { Null, Integer, Real, Text, Blob };

// One value of the current row; its texts and bytes stay valid until the next step.
struct Cell {
    ColumnType type = ColumnType::Null;
    std::int64_t integer = 0;
    double real = 0;
    std::string_view text;
    std::span<const std::byte> blob;
};

// Finalises an SQLite statement: every prepared statement of the backend is owned through it.
struct StatementFinalizer {
    void operator()(sqlite3_stmt* stmt) const noexcept;
};
using StatementHandle = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

class Connection;

// One prepared user statement, valid while its connection lives.
class Statement {
public:
    int column_count() const noexcept;
    // The result column's name as SQLite reports it (no table qualifier).
    std::string_view column_name(int column) const;
    // Whether the statement leaves the database as it is, so that running it again only reads.
    bool reads_only() const noexcept;
    // Moves to the next row: true on a row, false past the last. Raises EngineError.
    [[nodiscard]] bool step();

    // The value of a column in the current row, read at once.
    Cell cell(int column) const noexcept;
    ColumnType column_type(int column) const noexcept;
    // The value as SQLite's text of it (empty for NULL), valid until the next step.
    std::string_view column_text(int column) const noexcept;

private:
    friend class Connection;
    Statement(Connection& connection, StatementHandle stmt, std::string sql) noexcept;

    Connection* m_connection = nullptr;
    StatementHandle m_stmt;
    std::string m_sql;
};

// Receives the rows of the queries of a script: column names, then the values as text (NULL as
// an empty optional).
struct ScriptSink {
    std::function<void(const std::vector<std::string>& columns)> on_columns;
    std::function<void(const std::vector<std::optional<std::string>>& row)> on_row;
};

// A session's connection to an embedded database: the user's own schema under the user's name,
// the catalog as "sys", every other user's schema under its owner's name, and the dictionary views
// over them. Another user's schema is read only when a statement first needs it. Every statement a user sends runs
// under the access rules: all may read everything, only the owner or a holder of DBA changes a schema,
// sys.dba_role_privs is for DBA holders.
class Connection {
public:
    // Opens the database folder as `user` (any case) after checking the password exactly.
    // Raises login_failed without saying which part was wrong, or no_database, busy,
    // corrupt_database.
    static std::unique_ptr<Connection> login(
        const std::filesystem::path& folder, std::string_view user, std::string_view password);
    // Opens as `user` without a password: for the local administrator.
    static std::unique_ptr<Connection> open_as(const std::filesystem::path& folder, std::string_view user);

    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    const std::string& user() const noexcept;
    bool is_dba() const noexcept;

    // One row-returning statement with its bind values for :1, :2, ... ready to step. The schemas
    // it names are attached first; raises schema_cap when it names more than SQLite attaches.
    [[nodiscard]] Statement query(std::string_view sql, std::span<const BindValue> binds);
    // One statement that returns no rows; returns the number of rows it changed.
    std::int64_t execute(std::string_view sql, std::span<const BindValue> binds);
    // Every statement of `sql` in one transaction, rolled back when one fails.
    void run_script(std::string_view sql, const ScriptSink& sink);
    // The object named `name` ("NAME" or "OWNER.NAME"): the user's own first, then any user's in
    // the order users were created. Raises unknown_object.
    [[nodiscard]] ObjectDescription describe(std::string_view name);

    // What the connection left out and went on without, once each: another user's damaged schema
    // file, a table whose definition the dictionary cannot read. Each is also written to stderr.
    const std::vector<std::string>& notices() const noexcept;

    // The time limit and cancel of the connection's statements; cancel() may come from any thread.
    StatementLimit& statement_limit() noexcept;

    // The SQLite connection, for measuring against the C API. Not for changing it.
    sqlite3* native_handle() const noexcept;

    class Impl;

private:
    friend class Statement;
    explicit Connection(std::unique_ptr<Impl> impl) noexcept;
    std::unique_ptr<Impl> m_impl;
};

}
