#include "Sqlite.h"

#include "DatabaseFiles.h"
#include "tarvex/ServerErrors.h"
#include "tarvex/engine/EngineError.h"

#include <fmt/format.h>

#include <array>
#include <utility>

namespace tarvex::engine {

namespace {

constexpr SqliteApi kRealApi {
    sqlite3_open_v2,
    sqlite3_close_v2,
    sqlite3_db_config,
    sqlite3_extended_result_codes,
    sqlite3_busy_timeout,
    sqlite3_limit,
    sqlite3_set_authorizer,
    sqlite3_exec,
    sqlite3_prepare_v3,
    sqlite3_step,
    sqlite3_reset,
    sqlite3_finalize,
    sqlite3_clear_bindings,
    sqlite3_bind_null,
    sqlite3_bind_int64,
    sqlite3_bind_double,
    sqlite3_bind_text,
    sqlite3_bind_text16,
    sqlite3_bind_parameter_count,
    sqlite3_bind_parameter_name,
    sqlite3_column_count,
    sqlite3_column_name,
    sqlite3_column_type,
    sqlite3_column_int64,
    sqlite3_column_text,
    sqlite3_column_bytes,
    sqlite3_column_value,
    sqlite3_value_type,
    sqlite3_value_int64,
    sqlite3_value_double,
    sqlite3_value_text,
    sqlite3_value_bytes,
    sqlite3_value_blob,
    sqlite3_stmt_readonly,
    sqlite3_get_autocommit,
    sqlite3_changes64,
    sqlite3_total_changes64,
    sqlite3_errcode,
    sqlite3_errmsg,
    sqlite3_errstr,
    sqlite3_mprintf,
    sqlite3_create_module_v2,
    sqlite3_create_collation_v2,
    sqlite3_declare_vtab,
    sqlite3_vtab_config,
    sqlite3_vtab_collation,
    sqlite3_result_int64,
    sqlite3_result_text,
    sqlite3_result_null,
    sqlite3_vfs_find,
    sqlite3_progress_handler,
    sqlite3_next_stmt,
    sqlite3_stmt_busy,
    sqlite3_complete,
};

// One pointer for the whole process, read without a lock; changing it also affects connections
// that are already open.
const SqliteApi* g_api = &kRealApi;

constexpr int kBusyTimeoutMs = 1000;

struct Limit {
    int id;
    int value;
};

// What one statement may build, far above what the catalog, the control and real files need:
// a hostile statement gets an error instead of the host's memory or stack.
constexpr std::array<Limit, 7> kLimits { {
    { SQLITE_LIMIT_LENGTH, 64 << 20 },
    { SQLITE_LIMIT_EXPR_DEPTH, 200 },
    { SQLITE_LIMIT_COMPOUND_SELECT, 100 },
    { SQLITE_LIMIT_VDBE_OP, 5'000'000 },
    { SQLITE_LIMIT_FUNCTION_ARG, 64 },
    { SQLITE_LIMIT_LIKE_PATTERN_LENGTH, 1000 },
    { SQLITE_LIMIT_TRIGGER_DEPTH, 32 },
} };

}

const SqliteApi& sqlite() noexcept
{
    return *g_api;
}
const SqliteApi& real_sqlite() noexcept
{
    return kRealApi;
}
void set_sqlite_api(const SqliteApi* api) noexcept
{
    // The table is not copied, so it must live until another one is set. Null restores the real
    // functions.
    g_api = api ? api : &kRealApi;
}

std::int32_t error_number(int rc) noexcept
{
    // The low byte of an extended code is its primary code: SQLITE_IOERR_READ is 266, and 266 &
    // 0xff is 10, SQLITE_IOERR. Without the mask, extended codes would end up in the default case.
    switch (rc & 0xff) {
    case SQLITE_NOMEM:
        return server_error::out_of_memory;
    case SQLITE_IOERR:
    case SQLITE_FULL:
    case SQLITE_CANTOPEN:
    case SQLITE_READONLY:
        return server_error::io_error;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return server_error::busy;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return server_error::corrupt_database;
    case SQLITE_AUTH:
        return server_error::no_privilege;
    default:
        return server_error::sql_error;
    }
}

void raise(sqlite3* db, int rc, std::string_view statement)
{
    // A failure injected in place of a call leaves the connection's own message untouched, so
    // the message is taken from the connection only when it describes this code.
    std::string detail = db && sqlite().errcode(db) == rc ? sqlite().errmsg(db) : sqlite().errstr(rc);
    throw EngineError(error_number(rc), detail, rc, std::string(statement));
}

DbHandle open_database(const std::string& file, int flags)
{
    // SQLite would create the file, and its journals after it, readable by everyone.
    if (flags & SQLITE_OPEN_CREATE)
        create_private_file(file);
    sqlite3* raw = nullptr;
    // A connection is used by the thread that owns its objects alone: SQLite need not lock it
    // around every call.
    int rc = sqlite().open_v2(file.c_str(), &raw, flags | SQLITE_OPEN_EXRESCODE | SQLITE_OPEN_NOMUTEX, nullptr);
    // SQLite can return a handle even when opening fails. Owning it before the check lets raise
    // read its message and still has it closed when the exception leaves.
    DbHandle db(raw);
    if (rc != SQLITE_OK) {
        // CANTOPEN is the caller's to explain: only it knows what the file was for.
        raise(db.get(), rc);
    }
    sqlite().extended_result_codes(db.get(), 1);
    // With this and the next setting off, a double-quoted text that matches no column is an error
    // instead of becoming a string literal.
    check(db.get(), sqlite().db_config(db.get(), SQLITE_DBCONFIG_DQS_DML, 0, nullptr));
    check(db.get(), sqlite().db_config(db.get(), SQLITE_DBCONFIG_DQS_DDL, 0, nullptr));
    check(db.get(), sqlite().db_config(db.get(), SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr));
    check(db.get(), sqlite().db_config(db.get(), SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr));
    // Views and triggers stored in the file can then not call application-defined functions unless
    // these are marked innocuous.
    check(db.get(), sqlite().db_config(db.get(), SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr));
    // The two-argument fts3_tokenizer() installs a tokenizer from a pointer given in SQL.
    check(db.get(), sqlite().db_config(db.get(), SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0, nullptr));
    // limit() returns the previous value and not a result code, so there is nothing to check.
    // SQLite lowers a value above its compiled maximum to that maximum.
    for (auto limit : kLimits)
        sqlite().limit(db.get(), limit.id, limit.value);
    // Files come from other programs: pages are checked as they are read.
    exec(db.get(), "PRAGMA cell_size_check = ON");
    // Lets a call wait up to a second for another connection's lock before it fails with
    // SQLITE_BUSY.
    sqlite().busy_timeout(db.get(), kBusyTimeoutMs);
    return db;
}

void StatementFinalizer::operator()(sqlite3_stmt* stmt) const noexcept
{
    sqlite().finalize(stmt);
}

Stmt::Stmt(sqlite3* db, std::string_view sql)
    : m_db(db)
    , m_sql(sql)
{
    sqlite3_stmt* raw = nullptr;
    // The persistent flag tells SQLite that the statement will be kept and reused. The tail
    // pointer is null, so only the first statement of the text is compiled and the rest is
    // ignored.
    int rc = sqlite().prepare_v3(
        db, m_sql.data(), static_cast<int>(m_sql.size()), SQLITE_PREPARE_PERSISTENT, &raw, nullptr);
    m_stmt.reset(raw);
    if (rc != SQLITE_OK)
        raise(db, rc, m_sql);
}

void bind_value(sqlite3* db, sqlite3_stmt* stmt, int index, const BindValue& value, std::string_view statement)
{
    int rc = std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate> || std::is_same_v<T, NoValue>)
                return sqlite().bind_null(stmt, index);
            else if constexpr (std::is_same_v<T, bool>)
                return sqlite().bind_int64(stmt, index, v ? 1 : 0);
            else if constexpr (std::is_integral_v<T>)
                return sqlite().bind_int64(stmt, index, v);
            else if constexpr (std::is_same_v<T, double>)
                return sqlite().bind_double(stmt, index, v);
            else if constexpr (std::is_same_v<T, std::string>)
                return sqlite().bind_text(stmt, index, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
            else
                return sqlite().bind_text16(stmt, index, v.data(), static_cast<int>(v.size() * 2), SQLITE_TRANSIENT);
        },
        value);
    check(db, rc, statement);
}

Stmt& Stmt::bind(int index, const BindValue& value)
{
    bind_value(m_db, m_stmt.get(), index, value, m_sql);
    return *this;
}

Stmt& Stmt::bind(int index, std::string_view text)
{
    check(m_db, sqlite().bind_text(m_stmt.get(), index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT),
        m_sql);
    return *this;
}

Stmt& Stmt::bind(int index, std::int64_t value)
{
    check(m_db, sqlite().bind_int64(m_stmt.get(), index, value), m_sql);
    return *this;
}

// True leaves the statement on a row whose columns can be read. After the last row or a failure it
// is reset, so it holds no read lock and can run again with the same bindings.
bool Stmt::step()
{
    int rc = sqlite().step(m_stmt.get());
    if (rc == SQLITE_ROW)
        return true;
    // Resetting after a failed step keeps that step's error on the connection, so raise can still
    // read its message.
    sqlite().reset(m_stmt.get());
    if (rc == SQLITE_DONE)
        return false;
    raise(m_db, rc, m_sql);
}

void Stmt::run()
{
    while (step()) { }
}

std::int64_t Stmt::scalar()
{
    // An empty result gives 0, which the caller cannot tell from a stored 0. step() has already
    // reset the statement in that case.
    if (!step())
        return 0;
    // Read before the reset, which gives up the row.
    auto value = int64(0);
    reset();
    return value;
}

void Stmt::reset() noexcept
{
    sqlite().reset(m_stmt.get());
}

std::string_view Stmt::text_view(int column) const noexcept
{
    auto* bytes = sqlite().column_text(m_stmt.get(), column);
    if (!bytes)
        return {};
    return { reinterpret_cast<const char*>(bytes),
        static_cast<std::size_t>(sqlite().column_bytes(m_stmt.get(), column)) };
}

void exec(sqlite3* db, const char* sql)
{
    int rc = sqlite().exec(db, sql, nullptr, nullptr, nullptr);
    check(db, rc, sql);
}

std::string quoted_identifier(std::string_view name)
{
    std::string quoted = "\"";
    for (char c : name) {
        // Doubling an inner quote keeps the name one identifier: a"b becomes "a""b".
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

Transaction::Transaction(sqlite3* db, const char* begin)
    : m_db(db)
{
    // If this throws, the destructor does not run, so a transaction that was already open is not
    // rolled back.
    exec(db, begin);
}

Transaction::~Transaction()
{
    // The result is ignored because a destructor must not throw, and SQLite may have rolled back
    // by itself after an earlier error, in which case ROLLBACK fails.
    if (!m_done)
        sqlite().exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transaction::commit()
{
    exec(m_db, "COMMIT");
    // Set only after COMMIT succeeds; if it throws, for instance because the database is busy, the
    // destructor still rolls back.
    m_done = true;
}

}
