#pragma once

#include "vyn/runtime/Dispatch.h"
#include "vyn/runtime/Module.h"
#include "vyn/runtime/Registry.h"

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace vyn::studio {

// An embedded database of the studio's own made for one SQLite file: a folder of mode 0700 under
// the user's data folder, with one user whose schema is the file, attached where it lies. Nobody
// logs in to it: no user has a password, and the studio opens it as its local administrator
// (open()), so that making and opening it hashes no password at all. The folder goes with the
// object (the file stays). The object holds a lock on the folder's owner file for its life, which the system lets go
// when the process ends however it ends.
class PrivateDatabase {
public:
    static constexpr const char* kAlias = "file";
    static constexpr const char* kUser = "FILE";
    // The class that makes and opens them, in a module the studio loads when a file is first
    // opened: a studio that never opens one starts without the engine.
    static constexpr std::string_view kEngineProgId = "VynStudio.FileDatabase";

    // Raises when the file is not a readable regular file, the registry lacks the engine's class,
    // or the engine refuses the file.
    PrivateDatabase(
        const Registry& registry, const std::filesystem::path& data_folder, const std::filesystem::path& sqlite_file);
    ~PrivateDatabase();
    PrivateDatabase(const PrivateDatabase&) = delete;
    PrivateDatabase& operator=(const PrivateDatabase&) = delete;

    const std::filesystem::path& folder() const noexcept { return m_folder; }
    const std::filesystem::path& sqlite_file() const noexcept { return m_sqlite_file; }
    // A database object of the server on the file, as its one user; another each call.
    Ref<Dispatch> open() const;
    // What opens such a database object on any thread, for as long as this object lives.
    std::function<Ref<Dispatch>()> opener() const;

private:
    Ref<Dispatch> engine_object() const;

    std::filesystem::path m_sqlite_file;
    std::filesystem::path m_folder;
    int m_owner_lock = -1;
    Ref<ClassFactory> m_engine;
};

// Removes the private databases under `data_folder` that a studio left when it ended without
// removing them (a crash, a kill): the folders it made whose owner file nobody holds a lock on.
// Anything else there stays. Returns how many went.
std::size_t sweep_stale_private_databases(const std::filesystem::path& data_folder);

}
