#include "CatalogStore.h"

#include "DatabaseFiles.h"
#include "Password.h"
#include "tarvex/ServerErrors.h"
#include "tarvex/engine/EngineError.h"
#include "tarvex/engine/Names.h"

#include <fmt/format.h>

#include <system_error>

namespace tarvex::engine {

namespace {

// "TVXD": marks a catalog file as this backend's.
constexpr std::int64_t kApplicationId = 0x54565844;

constexpr const char* kCatalogSchema = R"sql(
PRAGMA application_id = 1414944836;
CREATE TABLE users(user_id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL UNIQUE,
    password_hash TEXT NOT NULL, schema_file TEXT);
CREATE TABLE role_grants(user_id INTEGER NOT NULL REFERENCES users(user_id), role TEXT NOT NULL,
    PRIMARY KEY(user_id, role)) WITHOUT ROWID;
CREATE TABLE packages(package_id INTEGER PRIMARY KEY AUTOINCREMENT, user_id INTEGER NOT NULL
    REFERENCES users(user_id), name TEXT NOT NULL, UNIQUE(user_id, name));
CREATE TABLE source(package_id INTEGER NOT NULL, line INTEGER NOT NULL, owner TEXT NOT NULL,
    name TEXT NOT NULL, type TEXT NOT NULL, text TEXT NOT NULL,
    PRIMARY KEY(package_id, line)) WITHOUT ROWID;
CREATE TABLE attached_files(user_id INTEGER PRIMARY KEY REFERENCES users(user_id),
    device INTEGER NOT NULL, inode INTEGER NOT NULL);
CREATE VIEW all_users AS SELECT name AS username, user_id FROM users NOT INDEXED;
CREATE VIEW all_source AS SELECT owner, name, type, line, text FROM source;
CREATE VIEW dba_role_privs AS SELECT u.name AS grantee, g.role AS granted_role
    FROM role_grants g JOIN users u ON u.user_id = g.user_id;
)sql";

// Catalogs made before attached files were identified lack the table; their attached users are
// kept out until their files are attached again.
constexpr const char* kAttachedFiles = R"sql(
CREATE TABLE IF NOT EXISTS attached_files(user_id INTEGER PRIMARY KEY REFERENCES users(user_id),
    device INTEGER NOT NULL, inode INTEGER NOT NULL);
)sql";

constexpr const char* kUserColumns = "SELECT u.user_id, u.name, u.password_hash, u.schema_file, a.device, a.inode "
                                     "FROM users u LEFT JOIN attached_files a ON a.user_id = u.user_id";

[[noreturn]] void already_exists(const std::filesystem::path& folder)
{
    throw EngineError(server_error::database_exists, fmt::format("{} is not an empty folder", folder.string()));
}

// The catalog of a new database with its first user, SYSTEM, who holds DBA.
void write_catalog(const std::filesystem::path& file, const std::string& hash)
{
    auto db = open_database(file.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    // Sessions read the catalog for as long as they hold a result open; in WAL mode that never
    // blocks the administration tool's changes.
    exec(db.get(), "PRAGMA journal_mode = WAL");
    Transaction transaction(db.get());
    exec(db.get(), kCatalogSchema);
    Stmt(db.get(), "INSERT INTO users(name, password_hash) VALUES ('SYSTEM', ?1)").bind(1, hash).run();
    exec(db.get(), "INSERT INTO role_grants(user_id, role) SELECT user_id, 'DBA' FROM users");
    transaction.commit();
}

[[noreturn]] void no_database(const std::filesystem::path& folder, std::string_view why)
{
    // The error's own text says "No Tarvex database at the location": the detail names it.
    throw EngineError(server_error::no_database, fmt::format("{}: {}", folder.string(), why));
}

}

std::filesystem::path CatalogStore::catalog_file(const std::filesystem::path& folder)
{
    return folder / "catalog.db";
}

void CatalogStore::create(const std::filesystem::path& folder, const std::string& system_hash)
{
    std::error_code error;
    if (std::filesystem::exists(folder, error) && !std::filesystem::is_empty(folder, error))
        already_exists(folder);
    auto target = std::filesystem::absolute(folder, error).lexically_normal();
    if (!target.has_filename())
        target = target.parent_path();
    std::filesystem::create_directories(target.parent_path(), error);
    if (error)
        throw EngineError(
            server_error::io_error, fmt::format("cannot create {}: {}", folder.string(), error.message()));
    // Built beside its place and renamed into it, so that a failure halfway leaves nothing.
    StagingFolder staging(target);
    create_private_folder(staging.path() / "schemas");
    write_catalog(catalog_file(staging.path()), system_hash);
    if (!staging.move_into_place())
        already_exists(folder);
}

CatalogStore::CatalogStore(const std::filesystem::path& folder)
    : m_folder(std::filesystem::absolute(folder))
{
    auto file = catalog_file(m_folder);
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error))
        no_database(m_folder, "it has no catalog.db");
    m_db = open_database(file.string(), SQLITE_OPEN_READWRITE);
    try {
        Stmt id(m_db.get(), "PRAGMA application_id");
        if (!id.step() || id.int64(0) != kApplicationId)
            no_database(m_folder, "catalog.db is not a Tarvex catalog");
    } catch (const EngineError& failure) {
        if (failure.number() != server_error::corrupt_database)
            throw;
        throw failure.with_context(fmt::format(" ({})", file.string()));
    }
    exec(m_db.get(), "PRAGMA foreign_keys = ON");
    exec(m_db.get(), kAttachedFiles);
}

UserRecord CatalogStore::record(const Stmt& stmt) const
{
    UserRecord user;
    user.id = stmt.int64(0);
    user.name = stmt.text(1);
    user.password_hash = stmt.text(2);
    user.attached_file = !stmt.is_null(3);
    user.schema_file = user.attached_file ? std::filesystem::path(stmt.text(3))
                                          : m_folder / "schemas" / fmt::format("{}.db", user.id);
    if (!stmt.is_null(4)) {
        user.attached_identity = FileIdentity { static_cast<dev_t>(stmt.int64(4)), static_cast<ino_t>(stmt.int64(5)) };
    }
    return user;
}

std::optional<UserRecord> CatalogStore::find_user(std::string_view name)
{
    Stmt stmt(m_db.get(), fmt::format("{} WHERE u.name = ?1", kUserColumns));
    stmt.bind(1, name);
    if (!stmt.step())
        return std::nullopt;
    return record(stmt);
}

UserRecord CatalogStore::user(std::string_view name)
{
    auto folded = fold_name(name);
    if (auto user = find_user(folded))
        return *user;
    throw EngineError(server_error::unknown_user, folded);
}

std::vector<UserRecord> CatalogStore::users()
{
    Stmt stmt(m_db.get(), fmt::format("{} ORDER BY u.user_id", kUserColumns));
    std::vector<UserRecord> users;
    while (stmt.step())
        users.push_back(record(stmt));
    return users;
}

std::vector<std::string> CatalogStore::roles(std::int64_t user_id)
{
    Stmt stmt(m_db.get(), "SELECT role FROM role_grants WHERE user_id = ?1 ORDER BY role");
    stmt.bind(1, user_id);
    std::vector<std::string> roles;
    while (stmt.step())
        roles.push_back(stmt.text(0));
    return roles;
}

std::vector<FileIdentity> CatalogStore::taken_files(std::int64_t user_id)
{
    std::vector<FileIdentity> taken;
    auto catalog = catalog_file(m_folder).string();
    for (const char* suffix : { "", "-wal", "-shm", "-journal" }) {
        if (auto identity = file_identity(catalog + suffix))
            taken.push_back(*identity);
    }
    for (const auto& other : users()) {
        if (other.id == user_id)
            continue;
        if (auto identity = other.attached_file ? other.attached_identity : file_identity(other.schema_file))
            taken.push_back(*identity);
    }
    return taken;
}

std::optional<FileCheck> CatalogStore::file_check(const UserRecord& user)
{
    if (!user.attached_file)
        return std::nullopt;
    return FileCheck { user.name, user.schema_file, user.attached_identity.value_or(FileIdentity {}),
        taken_files(user.id) };
}

void CatalogStore::set_attached_file(std::int64_t user_id, const std::filesystem::path& file, FileIdentity identity)
{
    Transaction transaction(m_db.get());
    Stmt(m_db.get(), "UPDATE users SET schema_file = ?1 WHERE user_id = ?2")
        .bind(1, file.string())
        .bind(2, user_id)
        .run();
    Stmt(m_db.get(), "INSERT OR REPLACE INTO attached_files(user_id, device, inode) VALUES (?1, ?2, ?3)")
        .bind(1, user_id)
        .bind(2, static_cast<std::int64_t>(identity.device))
        .bind(3, static_cast<std::int64_t>(identity.inode))
        .run();
    transaction.commit();
}

bool has_content(const std::filesystem::path& file)
{
    std::error_code error;
    // On failure file_size returns the largest possible number, so a file whose size cannot be
    // read counts as having content, and schema_tables goes on to open it.
    return std::filesystem::is_regular_file(file, error) && std::filesystem::file_size(file, error) > 0;
}

std::vector<std::string> schema_tables(const std::filesystem::path& file, const FileCheck* check)
{
    if (!has_content(file))
        return {};
    auto db = open_checked(check, [&] { return open_database(file.string(), SQLITE_OPEN_READONLY); });
    std::vector<std::string> tables;
    try {
        Stmt stmt(db.get(),
            "SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite!_%' ESCAPE '!' "
            "ORDER BY rowid");
        while (stmt.step())
            tables.push_back(stmt.text(0));
    } catch (const EngineError& failure) {
        throw failure.with_context(fmt::format(" ({})", file.string()));
    }
    return tables;
}

int schema_cap()
{
    // The compiled-in limit; sqlite3_limit with -1 only reads it.
    static const int cap = [] {
        sqlite3* db = nullptr;
        real_sqlite().open_v2(":memory:", &db, SQLITE_OPEN_READWRITE, nullptr);
        int attached = real_sqlite().limit(db, SQLITE_LIMIT_ATTACHED, -1);
        real_sqlite().close_v2(db);
        // The catalog takes one of the attachments, so a limit of 10 leaves 9 schemas. The value
        // is worked out on the first call and kept.
        return attached - 1;
    }();
    return cap;
}

}
