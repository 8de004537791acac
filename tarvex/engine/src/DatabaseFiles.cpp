/*
 * Creates files and folders that only their owner can access, builds new folders under a temporary
 * name, and compares files by identity. A StagingFolder is filled first and then renamed to its
 * target, or removed if that never happens.
 */
#include "DatabaseFiles.h"

#include "tarvex/ServerErrors.h"
#include "tarvex/engine/EngineError.h"

#include <fmt/format.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

StagingFolder::StagingFolder(const std::filesystem::path& target)
    : m_target(target)
{
    // Stays in the target's own parent folder, since rename cannot cross file systems. A target
    // "shop" gives a name like ".shop.a1B2c3".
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

bool same_file(const std::filesystem::path& a, const std::filesystem::path& b)
{
    auto first = file_identity(a);
    // Two missing files do not count as the same, while two links to one file do.
    return first && first == file_identity(b);
}

}
