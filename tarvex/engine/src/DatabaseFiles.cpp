#include "DatabaseFiles.h"

#include "tarvex/ServerErrors.h"
#include "tarvex/engine/EngineError.h"
#include "vyn/runtime/FileDescriptor.h"

#include <fmt/format.h>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace tarvex::engine {

namespace {

[[noreturn]] void cannot_create(const std::filesystem::path& path, int error)
{
    throw EngineError(server_error::io_error, fmt::format("cannot create {}: {}", path.string(), std::strerror(error)));
}

}

void create_private_file(const std::filesystem::path& file)
{
    // O_EXCL leaves an existing file untouched. A failure is not reported here, so callers learn
    // of it when they open the file.
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0)
        return;
    // A umask such as 0277 takes the owner's own rights away.
    ::fchmod(fd, S_IRUSR | S_IWUSR);
    ::close(fd);
}

void create_private_folder(const std::filesystem::path& folder)
{
    if (::mkdir(folder.c_str(), S_IRWXU) != 0)
        cannot_create(folder, errno);
    // A umask such as 0277 takes the owner's own rights away.
    if (::chmod(folder.c_str(), S_IRWXU) != 0)
        cannot_create(folder, errno);
}

namespace {

std::string staging_prefix(const std::filesystem::path& target)
{
    return fmt::format(".{}.", target.filename().string());
}

bool same_identity(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether the folder open as `fd` is still the one named `path`.
bool still_named(int fd, const std::filesystem::path& path)
{
    struct stat opened { };
    struct stat named { };
    return ::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 && same_identity(opened, named);
}

// Whether `entry` is a folder of this user's that a killed staging left: named as mkdtemp names
// staging folders for the target, and locked by no one.
void remove_if_abandoned(const std::filesystem::path& entry)
{
    int fd = ::open(entry.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    vyn::FileDescriptor folder(fd);
    struct stat status { };
    if (::fstat(fd, &status) != 0 || status.st_uid != ::geteuid() || ::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return;
    // Held while removing, so that a staging that lost its new folder to this sees it gone.
    if (still_named(fd, entry)) {
        std::error_code ignored;
        std::filesystem::remove_all(entry, ignored);
    }
}

}

StagingFolder::StagingFolder(const std::filesystem::path& target)
    : m_target(target)
{
    while (!create_locked()) { }
    remove_stale();
}

bool StagingFolder::create_locked()
{
    auto pattern = (m_target.parent_path() / (staging_prefix(m_target) + "XXXXXX")).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!::mkdtemp(name.data()))
        cannot_create(m_target, errno);
    m_path = name.data();
    if (::chmod(m_path.c_str(), S_IRWXU) != 0)
        cannot_create(m_target, errno);
    m_lock = ::open(m_path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    while (m_lock >= 0 && ::flock(m_lock, LOCK_EX) != 0) {
        if (errno != EINTR)
            cannot_create(m_target, errno);
    }
    if (m_lock < 0)
        cannot_create(m_target, errno);
    if (still_named(m_lock, m_path))
        return true;
    ::close(m_lock);
    m_lock = -1;
    return false;
}

void StagingFolder::remove_stale() const
{
    std::error_code error;
    auto prefix = staging_prefix(m_target);
    std::vector<std::filesystem::path> candidates;
    for (const auto& entry : std::filesystem::directory_iterator(m_target.parent_path(), error)) {
        auto name = entry.path().filename().string();
        if (name.size() == prefix.size() + 6 && name.starts_with(prefix) && entry.path() != m_path)
            candidates.push_back(entry.path());
    }
    for (const auto& candidate : candidates)
        remove_if_abandoned(candidate);
}

StagingFolder::~StagingFolder()
{
    if (!m_moved) {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    ::close(m_lock);
}

bool StagingFolder::move_into_place()
{
    if (::rename(m_path.c_str(), m_target.c_str()) != 0) {
        // The target is already a filled folder or a plain file; false lets the caller decide, and
        // the destructor still removes the staging folder. An empty folder is replaced.
        if (errno == ENOTEMPTY || errno == EEXIST || errno == ENOTDIR)
            return false;
        cannot_create(m_target, errno);
    }
    m_moved = true;
    return true;
}

std::optional<FileIdentity> file_identity(const std::filesystem::path& file)
{
    struct stat status { };
    if (::stat(file.c_str(), &status) != 0)
        return std::nullopt;
    return FileIdentity { status.st_dev, status.st_ino };
}

namespace {

// File systems whose files the kernel makes up as they are read: what they hold is no database,
// and a name such as /proc/PID/... later names another process's file.
constexpr std::array<long, 14> kPseudoFileSystems { PROC_SUPER_MAGIC, SYSFS_MAGIC, DEBUGFS_MAGIC, TRACEFS_MAGIC,
    SECURITYFS_MAGIC, CGROUP_SUPER_MAGIC, CGROUP2_SUPER_MAGIC, DEVPTS_SUPER_MAGIC, BPF_FS_MAGIC, PSTOREFS_MAGIC,
    EFIVARFS_MAGIC, SELINUX_MAGIC, SMACK_MAGIC, static_cast<long>(0x62656570) /* configfs */ };

[[noreturn]] void not_attachable(const std::filesystem::path& file, std::string_view why)
{
    throw EngineError(server_error::io_error, fmt::format("{} {}", file.string(), why));
}

}

FileIdentity attachable_file(const std::filesystem::path& file)
{
    // O_NONBLOCK: opening a fifo must not wait for a writer.
    vyn::FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0)
        not_attachable(file, fmt::format("is not a readable file: {}", std::strerror(errno)));
    struct stat status { };
    struct statfs system { };
    if (::fstat(fd.get(), &status) != 0 || ::fstatfs(fd.get(), &system) != 0)
        not_attachable(file, fmt::format("cannot be checked: {}", std::strerror(errno)));
    if (!S_ISREG(status.st_mode))
        not_attachable(file, "is not a regular file");
    if (std::find(kPseudoFileSystems.begin(), kPseudoFileSystems.end(), static_cast<long>(system.f_type))
        != kPseudoFileSystems.end())
        not_attachable(file, "is on a file system the kernel makes up, not an ordinary one");
    return FileIdentity { status.st_dev, status.st_ino };
}

bool same_file(const std::filesystem::path& a, const std::filesystem::path& b)
{
    auto first = file_identity(a);
    // Two missing files do not count as the same, while two links to one file do.
    return first && first == file_identity(b);
}

}
