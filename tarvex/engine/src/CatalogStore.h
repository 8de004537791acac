#pragma once

// The catalog file of a database folder: users with their password hashes and schema files,
// role grants and package sources, and the dictionary views over them.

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
};

class CatalogStore {
public:
    static void create(const std::filesystem::path& folder, std::string_view system_password);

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

private:
    UserRecord record(const Stmt& stmt) const;

    std::filesystem::path m_folder;
    DbHandle m_db;
};

// Whether a schema file has anything to read: a missing or empty one holds no tables.
[[nodiscard]] bool has_content(const std::filesystem::path& file);

// The names of the tables of a schema file in creation order (none for a missing file).
[[nodiscard]] std::vector<std::string> schema_tables(const std::filesystem::path& file);

// How many schemas with tables one connection reaches: SQLite's attach limit less the catalog.
int schema_cap();

}
