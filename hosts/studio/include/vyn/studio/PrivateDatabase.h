#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace vyn::studio {

// An embedded database of the studio's own made for one SQLite file: a folder of mode 0700 under
// the user's data folder, with one user whose schema is the file, attached where it lies. The
// user's password is random and kept in memory only; the folder goes with the object (the file
// stays). An alias file of its own, beside the catalog, names the database. The object holds a
// lock on the folder's owner file for its life, which the system lets go when the process ends
// however it ends.
class PrivateDatabase {
public:
    static constexpr const char* kAlias = "file";
    static constexpr const char* kUser = "FILE";

    // Raises when the file is not a readable regular file or the engine refuses it.
    PrivateDatabase(const std::filesystem::path& data_folder, const std::filesystem::path& sqlite_file);
    ~PrivateDatabase();
    PrivateDatabase(const PrivateDatabase&) = delete;
    PrivateDatabase& operator=(const PrivateDatabase&) = delete;

    const std::filesystem::path& folder() const noexcept { return m_folder; }
    const std::filesystem::path& alias_file() const noexcept { return m_alias_file; }
    const std::filesystem::path& sqlite_file() const noexcept { return m_sqlite_file; }
    const std::string& password() const noexcept { return m_password; }

private:
    std::filesystem::path m_sqlite_file;
    std::filesystem::path m_folder;
    int m_owner_lock = -1;
    std::filesystem::path m_alias_file;
    std::string m_password;
};

// Removes the private databases under `data_folder` that a studio left when it ended without
// removing them (a crash, a kill): the folders it made whose owner file nobody holds a lock on.
// Anything else there stays. Returns how many went.
std::size_t sweep_stale_private_databases(const std::filesystem::path& data_folder);

// Points TVX_ALIASES at a file while it lives, and puts back what was there before.
class AliasFileOverride {
public:
    explicit AliasFileOverride(const std::filesystem::path& file);
    ~AliasFileOverride();
    AliasFileOverride(const AliasFileOverride&) = delete;
    AliasFileOverride& operator=(const AliasFileOverride&) = delete;

private:
    std::optional<std::string> m_previous;
};

}
