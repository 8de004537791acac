#include "DatabaseFiles.h"

#include "tarvex/ServerErrors.h"
#include "tarvex/engine/EngineError.h"

#include <fmt/format.h>

#include <fcntl.h>
#include <linux/magic.h>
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

StagingFolder::StagingFolder(const std::filesystem::path& target)
    : m_target(target)
{
    auto pattern = (target.parent_path() / fmt::format(".{}.XXXXXX", target.filename().string())).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!::mkdtemp(name.data()))
        cannot_create(target, errno);
    m_path = name.data();
    if (::chmod(m_path.c_str(), S_IRWXU) != 0)
        cannot_create(target, errno);
}

StagingFolder::~StagingFolder()
{
    if (m_moved)
        return;
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

bool StagingFolder::move_into_place()
{
    if (::rename(m_path.c_str(), m_target.c_str()) != 0) {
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

class Descriptor {
public:
    explicit Descriptor(int fd) noexcept
        : m_fd(fd)
    {
    }
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const noexcept { return m_fd; }

private:
    int m_fd;
};

}

FileIdentity attachable_file(const std::filesystem::path& file)
{
    // O_NONBLOCK: opening a fifo must not wait for a writer.
    Descriptor fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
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
    return first && first == file_identity(b);
}

}
