#include "tarvex/engine/Catalog.h"

#include "CatalogStore.h"
#include "DatabaseFiles.h"
#include "Password.h"
#include "tarvex/ServerErrors.h"
#include "tarvex/engine/EngineError.h"
#include "tarvex/engine/Names.h"
#include "tarvex/engine/Package.h"

#include <fmt/format.h>

#include <algorithm>
#include <system_error>

namespace tarvex::engine {

namespace {

// Splits at newlines and drops a carriage return before each. A final newline ends the last line
// and does not start an empty one: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> lines_of(std::string_view text)
{
    std::vector<std::string> lines;
    while (!text.empty()) {
        auto end = text.find('\n');
        auto line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.emplace_back(line);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    return lines;
}

// The role name as stored: folded, and a valid name.
std::string role_name(std::string_view role)
{
    check_user_name(role);
    return fold_name(role);
}

// The tables of an SQLite file that the server cannot describe, each with SQLite's reason.
std::vector<std::string> undescribable_tables(const std::filesystem::path& file, const FileCheck& check)
{
    auto db = open_checked(&check, [&] { return open_database(file.string(), SQLITE_OPEN_READONLY); });
    Stmt columns(db.get(), "SELECT count(*) FROM pragma_table_xinfo(?1)");
    std::vector<std::string> tables;
    for (const auto& table : schema_tables(file, &check)) {
        try {
            (void)columns.bind(1, table).scalar();
        } catch (const EngineError& failure) {
            if (failure.number() != server_error::sql_error)
                throw;
            tables.push_back(fmt::format("{} ({})", table, failure.message()));
        }
    }
    return tables;
}

}

class Catalog::Impl {
public:
    explicit Impl(const std::filesystem::path& folder)
        : store(folder)
    {
    }

    // The tables of the user's schema; none when its attached file is not the one attached.
    std::vector<std::string> tables_of(const UserRecord& user)
    {
        auto check = store.file_check(user);
        try {
            return schema_tables(user.schema_file, check ? &*check : nullptr);
        } catch (const EngineError& failure) {
            if (!check || failure.number() != server_error::no_privilege)
                throw;
            return {};
        }
    }

    // A schema file is read and written with its user's rights: the catalog, the database's own
    // files or another user's schema would hand that user what is not theirs.
    void refuse_taken_file(const UserRecord& user, const std::filesystem::path& file, FileIdentity identity)
    {
        for (const auto& other : store.users()) {
            std::error_code error;
            if (other.id != user.id
                && (std::filesystem::weakly_canonical(other.schema_file, error) == file
                    || same_file(file, other.schema_file)))
                throw EngineError(server_error::no_privilege,
                    fmt::format("{} is already the schema of {}", file.string(), other.name));
        }
        auto folder = std::filesystem::canonical(store.folder());
        auto inside = file.lexically_relative(folder);
        bool own_file = !inside.empty() && *inside.begin() != ".."
            && (*inside.begin() == "schemas" || inside.string().starts_with("catalog.db"));
        if (own_file || same_file(file, CatalogStore::catalog_file(folder)))
            throw EngineError(
                server_error::no_privilege, fmt::format("{} is a file of the database itself", file.string()));
        // The same file by a path that names neither, such as a journal under another name.
        auto taken = store.taken_files(user.id);
        if (std::find(taken.begin(), taken.end(), identity) != taken.end())
            throw EngineError(server_error::no_privilege,
                fmt::format("{} is a file of the database itself or another user's schema", file.string()));
    }

    CatalogStore store;
};

void Catalog::create(const std::filesystem::path& folder, std::string_view system_password)
{
    check_new_password(system_password);
    CatalogStore::create(folder, hash_password(system_password));
}

void Catalog::create(const std::filesystem::path& folder)
{
    CatalogStore::create(folder, kNoLogin);
}

Catalog::Catalog(const std::filesystem::path& folder)
    : m_impl(std::make_unique<Impl>(folder))
{
}

Catalog::~Catalog() = default;

const std::filesystem::path& Catalog::folder() const noexcept
{
    return m_impl->store.folder();
}

void Catalog::add_user(std::string_view name, std::string_view password)
{
    check_user_name(name);
    check_new_password(password);
    if (m_impl->store.find_user(fold_name(name)))
        throw EngineError(server_error::user_exists, fold_name(name));
    insert_user(name, hash_password(password));
}

void Catalog::add_user(std::string_view name)
{
    check_user_name(name);
    insert_user(name, kNoLogin);
}

void Catalog::insert_user(std::string_view name, const std::string& hash)
{
    auto folded = fold_name(name);
    auto* db = m_impl->store.db();
    Transaction transaction(db);
    if (m_impl->store.find_user(folded))
        throw EngineError(server_error::user_exists, folded);
    Stmt(db, "INSERT INTO users(name, password_hash) VALUES (?1, ?2)").bind(1, folded).bind(2, hash).run();
    transaction.commit();
}

void Catalog::set_password(std::string_view name, std::string_view password)
{
    check_new_password(password);
    // Raises for an unknown name before any hashing is done; the update then goes by id.
    auto user = m_impl->store.user(name);
    auto hash = hash_password(password);
    Stmt(m_impl->store.db(), "UPDATE users SET password_hash = ?1 WHERE user_id = ?2")
        .bind(1, hash)
        .bind(2, user.id)
        .run();
}

void Catalog::grant(std::string_view role, std::string_view name)
{
    auto stored = role_name(role);
    auto user = m_impl->store.user(name);
    // The primary key is the pair of user and role, so granting a role twice leaves one row and
    // raises nothing. The role only has to be a valid name; it is not compared with a list of
    // known roles.
    Stmt(m_impl->store.db(), "INSERT OR IGNORE INTO role_grants(user_id, role) VALUES (?1, ?2)")
        .bind(1, user.id)
        .bind(2, stored)
        .run();
}

void Catalog::revoke(std::string_view role, std::string_view name)
{
    auto stored = role_name(role);
    auto user = m_impl->store.user(name);
    auto* db = m_impl->store.db();
    Stmt(db, "DELETE FROM role_grants WHERE user_id = ?1 AND role = ?2").bind(1, user.id).bind(2, stored).run();
    // Counts the rows of the latest change on this connection, so no other statement may come
    // between the DELETE and this check.
    if (sqlite().changes64(db) == 0)
        throw EngineError(
            server_error::role_not_granted, fmt::format("{} does not hold the role {}", user.name, stored));
}

void Catalog::drop_user(std::string_view name)
{
    auto user = m_impl->store.user(name);
    auto* db = m_impl->store.db();
    Transaction transaction(db);
    for (const char* sql :
        { "DELETE FROM source WHERE package_id IN (SELECT package_id FROM packages WHERE user_id = ?1)",
            "DELETE FROM packages WHERE user_id = ?1", "DELETE FROM role_grants WHERE user_id = ?1",
            "DELETE FROM attached_files WHERE user_id = ?1", "DELETE FROM users WHERE user_id = ?1" })
        Stmt(db, sql).bind(1, user.id).run();
    transaction.commit();
    if (!user.attached_file) {
        std::error_code ignored;
        std::filesystem::remove(user.schema_file, ignored);
    }
}

std::vector<std::string> Catalog::attach(std::string_view name, const std::filesystem::path& file)
{
    auto user = m_impl->store.user(name);
    if (!m_impl->tables_of(user).empty())
        throw EngineError(server_error::schema_not_empty,
            fmt::format("{} has tables; a file is attached only to an empty schema", user.name));
    std::error_code error;
    auto path = std::filesystem::canonical(file, error);
    if (error)
        throw EngineError(server_error::io_error, fmt::format("{} is not a readable file", file.string()));
    auto identity = attachable_file(path);
    m_impl->refuse_taken_file(user, path, identity);
    // Reading its tables proves it is an SQLite database.
    FileCheck check { user.name, path, identity, m_impl->store.taken_files(user.id) };
    (void)schema_tables(path, &check);
    auto undescribable = undescribable_tables(path, check);
    m_impl->store.set_attached_file(user.id, path, identity);
    if (!user.attached_file)
        std::filesystem::remove(user.schema_file, error);
    return undescribable;
}

void Catalog::load_package(std::string_view owner, std::string_view text)
{
    auto user = m_impl->store.user(owner);
    // Parsed before the transaction begins, so a text that does not parse changes nothing. A
    // declaration without an owner is accepted for the given user.
    auto declaration = parse_package(text);
    if (declaration.owner && *declaration.owner != user.name)
        throw EngineError(server_error::package_does_not_parse,
            fmt::format("line 1: the package names the owner {}, but it is "
                        "loaded for {}",
                *declaration.owner, user.name));
    auto* db = m_impl->store.db();
    Transaction transaction(db);
    // Loading a package again keeps its row and thus its package_id. Its old lines are then
    // replaced in the same transaction, so a reader sees either the old source or the new one, not
    // a mixture.
    Stmt(db, "INSERT OR IGNORE INTO packages(user_id, name) VALUES (?1, ?2)")
        .bind(1, user.id)
        .bind(2, declaration.name)
        .run();
    Stmt find(db, "SELECT package_id FROM packages WHERE user_id = ?1 AND name = ?2");
    auto package_id = find.bind(1, user.id).bind(2, declaration.name).scalar();
    Stmt(db, "DELETE FROM source WHERE package_id = ?1").bind(1, package_id).run();
    Stmt insert(db, "INSERT INTO source VALUES (?1, ?2, ?3, ?4, 'PACKAGE', ?5)");
    // Raised before each use, so the first line is stored as number 1.
    std::int64_t number = 0;
    for (const auto& line : lines_of(text))
        insert.bind(1, package_id).bind(2, ++number).bind(3, user.name).bind(4, declaration.name).bind(5, line).run();
    transaction.commit();
}

std::vector<Catalog::User> Catalog::users()
{
    std::vector<User> users;
    Stmt packages(m_impl->store.db(), "SELECT name FROM packages WHERE user_id = ?1 ORDER BY package_id");
    for (const auto& record : m_impl->store.users()) {
        User user { record.name, record.id, m_impl->store.roles(record.id), m_impl->tables_of(record), {} };
        packages.bind(1, record.id);
        while (packages.step())
            user.packages.push_back(packages.text(0));
        users.push_back(std::move(user));
    }
    return users;
}

}
