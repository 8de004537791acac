#include "tarvex/engine/Connection.h"

#include "Access.h"
#include "CatalogStore.h"
#include "Dictionary.h"
#include "OtherSchemas.h"
#include "Password.h"
#include "SchemaRead.h"
#include "SqlLexer.h"
#include "tarvex/ServerErrors.h"
#include "tarvex/engine/EngineError.h"
#include "tarvex/engine/Names.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <utility>

namespace tarvex::engine {

namespace {

// Decides whether the text after a first statement may be ignored. After "SELECT 1;" a rest of ";"
// or nothing gives true, while a rest of "SELECT 2" gives false.
bool only_semicolons(std::string_view text)
{
    for (const auto& token : tokenize(text)) {
        if (token.kind != Token::Kind::End && !token.is_symbol(";"))
            return false;
    }
    return true;
}

// The statement's text names a procedure call, which SQLite has no syntax for.
void refuse_call(std::string_view text)
{
    // Does nothing for other texts, so prepare_one can call it on every failed prepare before it
    // looks for another cause.
    auto tokens = tokenize(text);
    if (!tokens.front().is_word("CALL"))
        return;
    // Joins names and dots up to the first other token: CALL PKG.PROC(1) is reported as PKG.PROC.
    std::string procedure;
    for (std::size_t i = 1; i < tokens.size() && (tokens[i].is_name() || tokens[i].is_symbol(".")); ++i)
        procedure += tokens[i].text;
    throw EngineError(server_error::cannot_run_procedures,
        fmt::format("the embedded SQLite backend stores package "
                    "declarations only, so CALL {} is refused",
            procedure),
        0, std::string(text));
}

// The first statement of `sql`, up to the semicolon that ends it, or all of it.
std::string_view first_statement(std::string_view sql)
{
    for (auto end = sql.find(';'); end != std::string_view::npos; end = sql.find(';', end + 1)) {
        // A semicolon in a literal, a comment or a trigger's body does not end the statement.
        if (sqlite().complete(std::string(sql.substr(0, end + 1)).c_str()))
            return sql.substr(0, end + 1);
    }
    return sql;
}

// The value index of a placeholder ":N" or "?N" (from 0), or -1 for another name.
int numbered_placeholder(const char* name)
{
    // ":1" gives 0 and "?12" gives 11. ":0", ":name", ":1a" and a number too large for an int give
    // -1, as from_chars must succeed and use up the whole rest of the name.
    std::string_view text(name);
    if (text.size() < 2 || (text[0] != ':' && text[0] != '?'))
        return -1;
    int number = 0;
    auto [end, error] = std::from_chars(text.data() + 1, text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size() || number < 1)
        return -1;
    return number - 1;
}

}

class Connection::Impl {
public:
    Impl(CatalogStore catalog, const UserRecord& user, bool dba);

    StatementHandle prepare_user(std::string_view sql, std::span<const BindValue> binds);
    // Prepares the first statement of `sql` under the access rules; null when `sql` holds none.
    StatementHandle prepare_one(std::string_view sql, const char** tail, std::span<const BindValue> binds = {});
    bool step_user(sqlite3_stmt* stmt, const std::string& sql);
    ObjectDescription describe(std::string_view name);
    std::optional<ObjectDescription> describe_in(const std::string& owner, std::string_view object);
    PackageDeclaration package(std::int64_t package_id);

    std::string m_user;
    std::int64_t m_user_id = 0;
    bool m_dba = false;
    // Its progress handler is installed on m_db, which closes before it.
    StatementLimit m_limit;
    // Declared before everything that holds statements on it, so that it closes last.
    DbHandle m_db;
    Access m_access;
    std::unique_ptr<OtherSchemas> m_others;
    std::unique_ptr<SchemaRead> m_own_definitions;
    std::unique_ptr<Dictionary> m_dictionary;
    std::optional<Stmt> m_describe;
    std::optional<Stmt> m_package_source;
    std::optional<Stmt> m_table_schemas;

    std::vector<std::string> m_notices;

private:
    void open_schemas(CatalogStore catalog);
    SchemaRead* definitions(const std::string& schema);
    void notice(std::string text);
    void raise_unqualified_missing(int rc, std::string_view sql);
    // Where a table is: in some attached schema, and in one an unqualified name reaches.
    struct FoundTable {
        bool anywhere = false;
        bool unqualified = false;
    };
    void check_unqualified_names(std::string_view sql);
    FoundTable find_table(const std::string& table);
    void bind_values(sqlite3_stmt* stmt, std::span<const BindValue> binds, std::string_view sql);
};

Connection::Impl::Impl(CatalogStore catalog, const UserRecord& user, bool dba)
    : m_user(user.name)
    , m_user_id(user.id)
    , m_dba(dba)
    , m_access(user.name, dba)
{
    int flags = SQLITE_OPEN_READWRITE | (user.attached_file ? 0 : SQLITE_OPEN_CREATE);
    auto context = fmt::format(" (schema file {} of {})", user.schema_file.string(), user.name);
    auto check = catalog.file_check(user);
    try {
        m_db = open_checked(check ? &*check : nullptr, [&] { return open_database(user.schema_file.string(), flags); });
        // A long read by one session never blocks another's write (a file attached from another
        // program keeps the journal its program chose).
        if (!user.attached_file)
            exec(m_db.get(), "PRAGMA journal_mode = WAL");
    } catch (const EngineError& failure) {
        if (failure.number() == server_error::no_privilege)
            throw;
        throw failure.with_context(context);
    }
    // SQLite reads the user's own schema first when the catalog is attached.
    try {
        open_schemas(std::move(catalog));
    } catch (const EngineError& failure) {
        if (failure.number() != server_error::corrupt_database)
            throw;
        throw failure.with_context(context);
    }
}

void Connection::Impl::open_schemas(CatalogStore catalog)
{
    // The user's own schema is "main" under the user's name, so that unqualified names and
    // OWNER.TABLE both reach it. SQLite keeps the pointer: m_user never changes.
    check(m_db.get(), sqlite().db_config(m_db.get(), SQLITE_DBCONFIG_MAINDBNAME, m_user.c_str()));
    exec(m_db.get(), "PRAGMA foreign_keys = ON");
    Stmt(m_db.get(), "ATTACH ?1 AS sys").bind(1, CatalogStore::catalog_file(catalog.folder()).string()).run();
    auto notify = [this](std::string text) { notice(std::move(text)); };
    m_others = std::make_unique<OtherSchemas>(m_db.get(), std::move(catalog), m_user_id, notify);
    std::vector<DictionarySchema> schemas { { m_user, m_user_id } };
    for (const auto& other : m_others->users())
        schemas.push_back({ other.name, other.id });
    m_dictionary = std::make_unique<Dictionary>(
        m_db.get(), m_access, std::move(schemas), [this](const std::string& schema) { return definitions(schema); },
        notify);
    sqlite().set_authorizer(m_db.get(), &Access::authorize, &m_access);
}

SchemaRead* Connection::Impl::definitions(const std::string& schema)
{
    if (schema != m_user)
        return m_others->definitions(schema);
    if (!m_own_definitions)
        m_own_definitions = std::make_unique<SchemaRead>(m_db.get(), m_user);
    return m_own_definitions.get();
}

void Connection::Impl::notice(std::string text)
{
    // A text already reported is dropped, so a condition met again on the same connection is
    // printed and listed once.
    if (std::find(m_notices.begin(), m_notices.end(), text) != m_notices.end())
        return;
    std::fprintf(stderr, "tarvex: %s\n", text.c_str());
    m_notices.push_back(std::move(text));
}

StatementHandle Connection::Impl::prepare_one(std::string_view sql, const char** tail, std::span<const BindValue> binds)
{
    auto statement = first_statement(sql);
    {
        InternalScope internal(m_access);
        m_others->reach(statement, binds);
    }
    m_access.begin_statement(statement);
    sqlite3_stmt* raw = nullptr;
    int rc = sqlite().prepare_v3(m_db.get(), sql.data(), static_cast<int>(sql.size()), 0, &raw, tail);
    StatementHandle stmt(raw);
    if (rc != SQLITE_OK) {
        refuse_call(sql);
        m_access.raise_if_denied(rc, sql);
        raise_unqualified_missing(rc, sql);
        raise(m_db.get(), rc, sql);
    }
    check_unqualified_names(sql);
    if (stmt)
        m_others->hold(statement, binds, stmt.get());
    // Rows of the dictionary tables change without changing their schema: the statement stays valid.
    if (stmt && m_access.reads_dictionary())
        m_dictionary->begin_statement();
    return stmt;
}

StatementHandle Connection::Impl::prepare_user(std::string_view sql, std::span<const BindValue> binds)
{
    const char* tail = nullptr;
    auto stmt = prepare_one(sql, &tail, binds);
    if (!stmt)
        throw EngineError(server_error::sql_error, "the text holds no statement", 0, std::string(sql));
    if (!only_semicolons(sql.substr(static_cast<std::size_t>(tail - sql.data()))))
        throw EngineError(server_error::several_statements, "send one statement at a time", 0, std::string(sql));
    bind_values(stmt.get(), binds, sql);
    return stmt;
}

void Connection::Impl::bind_values(sqlite3_stmt* stmt, std::span<const BindValue> binds, std::string_view sql)
{
    int count = sqlite().bind_parameter_count(stmt);
    std::vector<bool> used(binds.size());
    int anonymous = 0;
    // SQLite numbers parameters by first appearance, not by the digits in a ":N" name. In "VALUES
    // (:2, :1)" parameter 1 is ":2" and takes binds[1], and parameter 2 takes binds[0]. A name
    // used twice is one parameter.
    for (int i = 1; i <= count; ++i) {
        const char* name = sqlite().bind_parameter_name(stmt, i);
        // A plain "?" has no name and takes the next value in order, counted apart from the
        // numbered ones.
        int index = name ? numbered_placeholder(name) : anonymous++;
        if (index < 0)
            throw EngineError(server_error::bind_mismatch,
                fmt::format("{} is not a numbered placeholder "
                            "(use :1, :2, ...)",
                    name),
                0, std::string(sql));
        if (static_cast<std::size_t>(index) >= binds.size())
            throw EngineError(server_error::bind_mismatch,
                fmt::format("placeholder {} has no value ({} given)", name ? name : "?", binds.size()), 0,
                std::string(sql));
        used[static_cast<std::size_t>(index)] = true;
        bind_value(m_db.get(), stmt, i, binds[static_cast<std::size_t>(index)], sql);
    }
    // A value that no placeholder used is an error as well, so a miscounted list is not silently
    // accepted.
    for (std::size_t i = 0; i < used.size(); ++i) {
        if (!used[i])
            throw EngineError(server_error::bind_mismatch, fmt::format("value {} has no placeholder :{}", i + 1, i + 1),
                0, std::string(sql));
    }
}

// SQLite's own message for a table that no attached schema has, written without its owner.
void Connection::Impl::raise_unqualified_missing(int rc, std::string_view sql)
{
    constexpr std::string_view kNoSuchTable = "no such table: ";
    std::string_view message = sqlite().errmsg(m_db.get());
    if (!message.starts_with(kNoSuchTable) || message.find('.') != std::string_view::npos)
        return;
    throw EngineError(
        server_error::sql_error, unreachable_table(message.substr(kNoSuchTable.size())), rc, std::string(sql));
}

// A table read without a column and without a schema is refused where SQLite found it in
// another user's schema: the statement wrote it alone, and the user's own schema, the dictionary
// and the catalog lack it. One that the statement does not write came from a view's body. A
// pragma's table without a schema is refused unless those schemas have it, so that its answer
// does not depend on what else is attached.
void Connection::Impl::check_unqualified_names(std::string_view sql)
{
    for (const auto& table : m_access.unqualified_reads()) {
        auto found = find_table(table);
        if (found.anywhere && !found.unqualified && m_access.names().writes_alone(table))
            throw EngineError(server_error::sql_error, unreachable_table(table), 0, std::string(sql));
    }
    for (const auto& table : m_access.pragma_tables()) {
        if (!find_table(table).unqualified)
            throw EngineError(server_error::sql_error, unreachable_table(table), 0, std::string(sql));
    }
}

Connection::Impl::FoundTable Connection::Impl::find_table(const std::string& table)
{
    InternalScope internal(m_access);
    if (!m_table_schemas)
        m_table_schemas.emplace(m_db.get(), "SELECT schema FROM pragma_table_list(?1)");
    auto& stmt = *m_table_schemas;
    stmt.bind(1, table);
    FoundTable found;
    while (stmt.step()) {
        found.anywhere = true;
        auto schema = stmt.text(0);
        found.unqualified = found.unqualified || schema == m_user || schema == "temp" || schema == "sys";
    }
    stmt.reset();
    return found;
}

bool Connection::Impl::step_user(sqlite3_stmt* stmt, const std::string& sql)
{
    m_access.begin_statement(sql);
    int rc = sqlite().step(stmt);
    // A table-valued pragma asks for its pragma when it is first stepped.
    if (!m_access.pragma_tables().empty() && (rc == SQLITE_ROW || rc == SQLITE_DONE)) {
        try {
            check_unqualified_names(sql);
        } catch (const EngineError&) {
            sqlite().reset(stmt);
            throw;
        }
    }
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    sqlite().reset(stmt);
    if (rc == SQLITE_INTERRUPT)
        m_limit.raise_if_stopped(sql);
    m_access.raise_if_denied(rc, sql);
    if (auto failure = m_dictionary->take_failure())
        throw *failure;
    raise(m_db.get(), rc, sql);
}

// Looks for the object in each schema in turn (the user's own, then the others in the order
// users were created), so that only the schemas before the one that has it are read.
ObjectDescription Connection::Impl::describe(std::string_view name)
{
    m_dictionary->begin_statement();
    InternalScope internal(m_access);
    auto dot = name.find('.');
    if (dot != std::string_view::npos) {
        if (auto found = describe_in(fold_name(name.substr(0, dot)), name.substr(dot + 1)))
            return std::move(*found);
        throw EngineError(server_error::unknown_object, name);
    }
    if (auto found = describe_in(m_user, name))
        return std::move(*found);
    for (const auto& other : m_others->users()) {
        if (auto found = describe_in(other.name, name))
            return std::move(*found);
    }
    throw EngineError(server_error::unknown_object, name);
}

std::optional<ObjectDescription> Connection::Impl::describe_in(const std::string& owner, std::string_view object)
{
    if (!m_describe) {
        m_describe.emplace(m_db.get(), R"sql(SELECT * FROM (
SELECT 2 AS kind, u.name, p.name, p.package_id FROM sys.packages p
    JOIN sys.users u ON u.user_id = p.user_id
    WHERE p.name = ?1 COLLATE NOCASE AND u.name = ?2
UNION ALL SELECT 0, owner, table_name, 0 FROM tvx_tables WHERE table_name = ?1 AND owner = ?2
UNION ALL SELECT 1, owner, view_name, 0 FROM tvx_views WHERE view_name = ?1 AND owner = ?2)
ORDER BY kind DESC LIMIT 1)sql");
    }
    auto& stmt = *m_describe;
    stmt.bind(1, object).bind(2, owner);
    if (!stmt.step())
        return std::nullopt;
    ObjectDescription description;
    description.kind = static_cast<ObjectDescription::Kind>(stmt.int64(0));
    description.owner = stmt.text(1);
    description.name = stmt.text(2);
    auto package_id = stmt.int64(3);
    stmt.reset();
    if (description.kind == ObjectDescription::Kind::Package)
        description.package = package(package_id);
    return description;
}

PackageDeclaration Connection::Impl::package(std::int64_t package_id)
{
    if (!m_package_source)
        m_package_source.emplace(m_db.get(), "SELECT text FROM sys.source WHERE package_id = ?1 ORDER BY line");
    auto& stmt = *m_package_source;
    stmt.bind(1, package_id);
    std::string text;
    while (stmt.step()) {
        text += stmt.text_view(0);
        text += '\n';
    }
    return list_package(std::move(text));
}

std::unique_ptr<Connection> Connection::login(
    const std::filesystem::path& folder, std::string_view user, std::string_view password)
{
    CatalogStore catalog(folder);
    std::optional<UserRecord> record;
    try {
        record = catalog.find_user(fold_name(user));
    } catch (const EngineError& failure) {
        if (failure.number() != server_error::invalid_name)
            throw;
    }
    bool valid = record ? verify_password(record->password_hash, password) : (verify_nothing(password), false);
    if (!valid)
        throw EngineError(server_error::login_failed, "the user name or the password is wrong");
    auto roles = catalog.roles(record->id);
    bool dba = std::find(roles.begin(), roles.end(), "DBA") != roles.end();
    return std::unique_ptr<Connection>(new Connection(std::make_unique<Impl>(std::move(catalog), *record, dba)));
}

std::unique_ptr<Connection> Connection::open_as(const std::filesystem::path& folder, std::string_view user)
{
    CatalogStore catalog(folder);
    auto record = catalog.user(user);
    auto roles = catalog.roles(record.id);
    bool dba = std::find(roles.begin(), roles.end(), "DBA") != roles.end();
    return std::unique_ptr<Connection>(new Connection(std::make_unique<Impl>(std::move(catalog), record, dba)));
}

Connection::Connection(std::unique_ptr<Impl> impl) noexcept
    : m_impl(std::move(impl))
{
}

Connection::~Connection() = default;

const std::string& Connection::user() const noexcept
{
    return m_impl->m_user;
}
bool Connection::is_dba() const noexcept
{
    return m_impl->m_dba;
}
const std::vector<std::string>& Connection::notices() const noexcept
{
    return m_impl->m_notices;
}
sqlite3* Connection::native_handle() const noexcept
{
    // The connection keeps ownership, so callers must not close the handle. Its authorizer applies
    // to statements they prepare on it as well.
    return m_impl->m_db.get();
}

StatementLimit& Connection::statement_limit() noexcept
{
    m_impl->m_limit.watch(m_impl->m_db.get());
    return m_impl->m_limit;
}

Statement Connection::query(std::string_view sql, std::span<const BindValue> binds)
{
    // The statement is bound but not yet stepped; the first row is read by Statement::step.
    auto stmt = m_impl->prepare_user(sql, binds);
    if (sqlite().column_count(stmt.get()) == 0)
        throw EngineError(server_error::wrong_statement_kind,
            "CreateDynaset needs a statement that returns rows; use ExecuteSQL", 0, std::string(sql));
    return Statement(*this, std::move(stmt), std::string(sql));
}

std::int64_t Connection::execute(std::string_view sql, std::span<const BindValue> binds)
{
    auto stmt = m_impl->prepare_user(sql, binds);
    std::string text(sql);
    if (sqlite().column_count(stmt.get()) != 0)
        throw EngineError(server_error::wrong_statement_kind,
            "ExecuteSQL runs statements that return no rows; use CreateDynaset", 0, text);
    auto* db = m_impl->m_db.get();
    // After an INSERT of 3 rows, a CREATE TABLE would still find changes64 at 3. The unchanged
    // total shows that it touched no rows, and the result is 0.
    auto before = sqlite().total_changes64(db);
    while (m_impl->step_user(stmt.get(), text)) { }
    // changes64 keeps the count of the last INSERT, UPDATE or DELETE through other statements.
    return sqlite().total_changes64(db) == before ? 0 : sqlite().changes64(db);
}

void Connection::run_script(std::string_view sql, const ScriptSink& sink)
{
    auto* db = m_impl->m_db.get();
    // Spans the whole script: commit is reached only after every statement has run, and an
    // exception leaves before it.
    InternalTransaction transaction(m_impl->m_access, db);
    while (true) {
        const char* tail = nullptr;
        auto stmt = m_impl->prepare_one(sql, &tail);
        if (!stmt)
            break;
        // Copied before the prefix is removed. The next round starts at the tail, and the loop
        // ends when only blanks or comments are left.
        std::string text(sql.substr(0, static_cast<std::size_t>(tail - sql.data())));
        sql.remove_prefix(text.size());
        int columns = sqlite().column_count(stmt.get());
        if (columns > 0 && sink.on_columns) {
            std::vector<std::string> names;
            for (int i = 0; i < columns; ++i)
                names.emplace_back(sqlite().column_name(stmt.get(), i));
            sink.on_columns(names);
        }
        while (m_impl->step_user(stmt.get(), text)) {
            if (!sink.on_row)
                continue;
            std::vector<std::optional<std::string>> row;
            for (int i = 0; i < columns; ++i) {
                auto* value = sqlite().column_text(stmt.get(), i);
                // SQLite returns null for an SQL NULL, which the sink gets as an empty optional
                // rather than an empty string.
                if (value)
                    row.emplace_back(reinterpret_cast<const char*>(value));
                else
                    row.emplace_back(std::nullopt);
            }
            sink.on_row(row);
        }
    }
    transaction.commit();
}

ObjectDescription Connection::describe(std::string_view name)
{
    return m_impl->describe(name);
}

// Keeps its own copy of the SQL for error messages, as the caller's view may be gone by the time a
// step fails.
Statement::Statement(Connection& connection, StatementHandle stmt, std::string sql) noexcept
    : m_connection(&connection)
    , m_stmt(std::move(stmt))
    , m_sql(std::move(sql))
{
}

int Statement::column_count() const noexcept
{
    return sqlite().column_count(m_stmt.get());
}

std::string_view Statement::column_name(int column) const
{
    const char* name = sqlite().column_name(m_stmt.get(), column);
    if (!name)
        throw EngineError(server_error::out_of_memory, "cannot read a column name", SQLITE_NOMEM, m_sql);
    return name;
}

bool Statement::reads_only() const noexcept
{
    return sqlite().stmt_readonly(m_stmt.get()) != 0;
}

bool Statement::step()
{
    return m_connection->m_impl->step_user(m_stmt.get(), m_sql);
}

namespace {

ColumnType column_type_of(int type) noexcept
{
    switch (type) {
    case SQLITE_INTEGER:
        return ColumnType::Integer;
    case SQLITE_FLOAT:
        return ColumnType::Real;
    case SQLITE_TEXT:
        return ColumnType::Text;
    case SQLITE_BLOB:
        return ColumnType::Blob;
    default:
        return ColumnType::Null;
    }
}

}

Cell Statement::cell(int column) const noexcept
{
    // One locked call for the value; the value_ functions take no lock, which is safe as every
    // connection is used by one thread only.
    auto* value = sqlite().column_value(m_stmt.get(), column);
    Cell cell;
    // The type is read before the value, because a conversion may leave it undefined.
    cell.type = column_type_of(sqlite().value_type(value));
    switch (cell.type) {
    case ColumnType::Integer:
        cell.integer = sqlite().value_int64(value);
        break;
    case ColumnType::Real:
        cell.real = sqlite().value_double(value);
        break;
    case ColumnType::Text: {
        // The text is fetched before its length, as value_text may convert the value and change
        // its size. The view, like that of a blob, lasts only until the next step or the end of
        // the statement.
        auto* text = reinterpret_cast<const char*>(sqlite().value_text(value));
        cell.text
            = text ? std::string_view(text, static_cast<std::size_t>(sqlite().value_bytes(value))) : std::string_view();
        break;
    }
    case ColumnType::Blob:
        cell.blob = { static_cast<const std::byte*>(sqlite().value_blob(value)),
            static_cast<std::size_t>(sqlite().value_bytes(value)) };
        break;
    case ColumnType::Null:
        break;
    }
    return cell;
}

ColumnType Statement::column_type(int column) const noexcept
{
    return column_type_of(sqlite().column_type(m_stmt.get(), column));
}

std::string_view Statement::column_text(int column) const noexcept
{
    auto* text = sqlite().column_text(m_stmt.get(), column);
    // NULL and an empty string both give an empty view; column_type tells them apart if it is
    // called first.
    if (!text)
        return {};
    return { reinterpret_cast<const char*>(text),
        static_cast<std::size_t>(sqlite().column_bytes(m_stmt.get(), column)) };
}

}
