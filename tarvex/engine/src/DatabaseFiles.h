#pragma once

// The files of a database folder belong to its local administrator alone, whatever the umask:
// the catalog holds the password hashes and every schema file the users' rows.

#include <sys/types.h>

#include <filesystem>
#include <optional>

namespace tarvex::engine {

// Creates an empty `file` that only its owner may read and write, unless the file exists. What
// else goes wrong is left for SQLite to report when it opens the file.
void create_private_file(const std::filesystem::path& file);

// Creates the folder `folder` (whose parent exists) that only its owner may enter; raises io_error.
void create_private_folder(const std::filesystem::path& folder);

// A new private folder beside `target`, removed again with all it holds unless it is moved into
// place, so that a failure halfway leaves nothing that blocks another attempt. It is locked while
// it is built: one left by a process that was killed is unlocked, and the next staging folder for
// the same target removes it.
class StagingFolder {
public:
    // Raises io_error.
    explicit StagingFolder(const std::filesystem::path& target);
    ~StagingFolder();
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;

    const std::filesystem::path& path() const noexcept { return m_path; }
    // Renames the folder to the target; false when the target exists and is not an empty folder.
    // Raises io_error for other failures.
    bool move_into_place();

private:
    // Creates and locks the folder; false when another process removed it before it was locked.
    bool create_locked();
    void remove_stale() const;

    std::filesystem::path m_target;
    std::filesystem::path m_path;
    int m_lock = -1;
    bool m_moved = false;
};

// The device and inode of a file, which tell whether two paths name one file.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};
std::optional<FileIdentity> file_identity(const std::filesystem::path& file);

// The identity of `file` when it can be attached as a schema: a regular file on an ordinary file
// system (not /proc, /sys or the like, whose files are made up by the kernel), named without a
// link in its last part. Raises io_error saying why not.
FileIdentity attachable_file(const std::filesystem::path& file);

// Whether both paths name one existing file, through links of either kind.
bool same_file(const std::filesystem::path& a, const std::filesystem::path& b);

}
