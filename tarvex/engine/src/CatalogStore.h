#pragma once

// The catalog file of a database folder: users with their password hashes and schema files,
// role grants and package sources, and the dictionary views over them.

#include "CheckedOpen.h"
#include "Sqlite.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tarvex::engine {

struct UserRecord {
    std::int64_t id = 0;
    std::string name;
    std::string password_hash;
    // The schema's SQLite file: the user's own in the folder, or an attached one.
    std::filesystem::path schema_file;
    bool attached_file = false;
    // The attached file's device and inode, kept when it was attached.
    std::optional<FileIdentity> attached_identity;
};

class CatalogStore {
public:
    // A new database whose SYSTEM has `system_hash` (a password's hash, or kNoLogin).
    static void create(const std::filesystem::path& folder, const std::string& system_hash);

    // Opens the catalog of an existing database folder.
    explicit CatalogStore(const std::filesystem::path& folder);

    static std::filesystem::path catalog_file(const std::filesystem::path& folder);

    sqlite3* db() const noexcept { return m_db.get(); }
    const std::filesystem::path& folder() const noexcept { return m_folder; }

    // The user of a folded name, if any.
    [[nodiscard]] std::optional<UserRecord> find_user(std::string_view name);
    // The user of a name in any case; raises unknown_user.
    UserRecord user(std::string_view name);
    std::vector<UserRecord> users();
    std::vector<std::string> roles(std::int64_t user_id);

    // The files a schema file of `user` must not be: the catalog with its journals and the other
    // users' schema files.
    std::vector<FileIdentity> taken_files(std::int64_t user_id);
    // What the attached file of `user` must be when it is opened; nothing for a user's own file
    // in the database folder, which only the administrator can change.
    std::optional<FileCheck> file_check(const UserRecord& user);
    // Makes `file`, of `identity`, the schema of the user; raises on failure.
    void set_attached_file(std::int64_t user_id, const std::filesystem::path& file, FileIdentity identity);

private:
    UserRecord record(const Stmt& stmt) const;

    std::filesystem::path m_folder;
    DbHandle m_db;
};

// Whether a schema file has anything to read: a missing or empty one holds no tables.
[[nodiscard]] bool has_content(const std::filesystem::path& file);

// The names of the tables of a schema file in creation order (none for a missing file). With a
// `check`, the file SQLite opens must pass it (raises no_privilege).
[[nodiscard]] std::vector<std::string> schema_tables(
    const std::filesystem::path& file, const FileCheck* check = nullptr);

// How many other users' schemas one connection has attached at once: SQLite's attach limit less
// the catalog.
int schema_cap();

}
