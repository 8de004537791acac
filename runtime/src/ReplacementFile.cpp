/*
 * Saves a file by filling a temporary one in the same folder and renaming it over the old, so a
 * reader finds either the old content or the new. The constructor opens the temporary, write may
 * be called repeatedly, and commit comes once at the end. Errors are thrown through fail.
 */
#include "ReplacementFile.h"

#include "vyn/runtime/Error.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fmt/format.h>
#include <utility>

namespace vyn {

namespace {

constexpr int kMaxLinksFollowed = 40;

}

// Initialiser order matters: linked_file reads m_target and may call fail, which uses m_kind, and
// m_folder is derived from m_replaced.
ReplacementFile::ReplacementFile(std::filesystem::path target, std::string_view kind, unsigned new_mode)
    : m_target(std::move(target))
    , m_kind(kind)
    , m_replaced(linked_file())
    , m_folder(m_replaced.has_parent_path() ? m_replaced.parent_path() : std::filesystem::path("."))
{
    static unsigned serial = 0;
    for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
        // Process id and serial keep names apart, as in ".registry.tmp-42-1"; if the name is
        // taken, O_EXCL makes open fail and the next serial is tried. The file sits beside the one
        // it replaces because rename cannot cross file systems.
        m_path = m_folder / fmt::format(".{}.tmp-{}-{}", m_replaced.filename().string(), ::getpid(), ++serial);
        m_fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, new_mode);
        if (m_fd < 0 && errno != EEXIST)
            fail(errno);
    }
    if (m_fd < 0)
        fail(EEXIST);
}

// The file a symbolic link at the target leads to (through any further links), which is the
// one to replace so that the link stays; the target itself when it is no link.
std::filesystem::path ReplacementFile::linked_file() const
{
    auto file = m_target;
    for (int followed = 0; followed < kMaxLinksFollowed; ++followed) {
        std::error_code error;
        if (!std::filesystem::is_symlink(file, error))
            return file;
        auto pointed = std::filesystem::read_symlink(file, error);
        if (error)
            fail(error.value());
        // A relative link counts from the folder that holds the link, not from the working
        // directory.
        file = pointed.is_absolute() ? pointed : file.parent_path() / pointed;
    }
    fail(ELOOP);
}

void ReplacementFile::fail(int error) const
{
    throw Error(
        errc::invalid_argument, fmt::format("cannot save {} {}: {}", m_kind, m_target.string(), std::strerror(error)));
}

ReplacementFile::~ReplacementFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (!m_committed)
        ::unlink(m_path.c_str());
}

void ReplacementFile::write(std::string_view text)
{
    while (!text.empty()) {
        auto written = ::write(m_fd, text.data(), text.size());
        if (written < 0 && errno == EINTR)
            continue;
        // write may take only part of the text, so the loop carries on with the rest; a result of
        // zero is treated as an error, since it would otherwise loop forever.
        if (written <= 0)
            fail(written < 0 ? errno : EIO);
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

void ReplacementFile::commit()
{
    // A replaced form keeps the permissions it had.
    struct stat old { };
    if (::stat(m_replaced.c_str(), &old) == 0 && S_ISREG(old.st_mode) && ::fchmod(m_fd, old.st_mode & 07777) != 0)
        fail(errno);
    // The content must reach the disk before the rename, or a crash could leave the target's name
    // on an incomplete file.
    if (::fsync(m_fd) != 0)
        fail(errno);
    // Cleared before close, so that the destructor does not close the descriptor again if close
    // reports an error.
    int fd = std::exchange(m_fd, -1);
    if (::close(fd) != 0)
        fail(errno);
    if (::rename(m_path.c_str(), m_replaced.c_str()) != 0)
        fail(errno);
    // Set before the folder is flushed: the temporary name is already gone, and an error from
    // sync_folder leaves the new content in place.
    m_committed = true;
    sync_folder();
}

void ReplacementFile::sync_folder() const
{
    int fd = ::open(m_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        fail(errno);
    int status = ::fsync(fd);
    // Saved at once, because close may change errno.
    int error = errno;
    ::close(fd);
    if (status != 0)
        fail(error);
}

}
