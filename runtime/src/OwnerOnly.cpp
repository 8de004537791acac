#include "vyn/runtime/OwnerOnly.h"

#include "vyn/runtime/Error.h"
#include "vyn/runtime/FileDescriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <fmt/format.h>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vyn {

namespace {

constexpr mode_t kWritableByOthers = S_IWGRP | S_IWOTH;

// Why others could change the file or folder of `status`, or nothing when they cannot.
std::optional<std::string> reason_others_can_write(const struct stat& status, bool folder, uid_t user)
{
    if (status.st_uid != user && status.st_uid != 0)
        return fmt::format("it belongs to user id {}, neither you nor root", status.st_uid);
    bool sticky = folder && (status.st_mode & S_ISVTX) != 0;
    if ((status.st_mode & kWritableByOthers) != 0 && !sticky)
        return fmt::format("its group or others can write it (mode {:04o})", status.st_mode & 07777);
    return std::nullopt;
}

std::string cannot_check()
{
    return fmt::format("cannot check it: {}", std::strerror(errno));
}

[[noreturn]] void refuse(const std::filesystem::path& file, std::string_view kind, const std::string& reason)
{
    throw Error(errc::permission_denied,
        fmt::format("{}: refusing the {} {}: {}; only its owner (you or root) may be able to change it",
            standard_message(errc::permission_denied), kind, file.string(), reason));
}

// Where the kernel says the open file `fd` is, as an absolute path without links.
std::optional<std::filesystem::path> real_path(int fd)
{
    std::array<char, 4096> buffer {};
    auto length = ::readlink(fmt::format("/proc/self/fd/{}", fd).c_str(), buffer.data(), buffer.size());
    if (length <= 0 || static_cast<std::size_t>(length) == buffer.size() || buffer[0] != '/')
        return std::nullopt;
    return std::filesystem::path(std::string(buffer.data(), static_cast<std::size_t>(length)));
}

struct Folder {
    std::filesystem::path path;
    struct stat status;
};

// Each folder of `real` from the root down, reached without following links, and whether its
// last part, reached the same way, is the open file of `status`.
std::vector<Folder> folders_of(const std::filesystem::path& real, const struct stat& status, std::string& problem)
{
    std::vector<Folder> folders;
    auto folder = std::make_unique<FileDescriptor>(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    std::filesystem::path reached = "/";
    std::vector<std::filesystem::path> parts(std::next(real.begin()), real.end());
    for (std::size_t i = 0;; ++i) {
        struct stat found { };
        if (folder->get() < 0 || ::fstat(folder->get(), &found) != 0) {
            problem = fmt::format("its folder {}: {}", reached.string(), cannot_check());
            return folders;
        }
        folders.push_back({ reached, found });
        if (i + 1 >= parts.size())
            break;
        folder = std::make_unique<FileDescriptor>(
            ::openat(folder->get(), parts[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        reached /= parts[i];
    }
    struct stat last { };
    if (parts.empty() || ::fstatat(folder->get(), parts.back().c_str(), &last, AT_SYMLINK_NOFOLLOW) != 0
        || last.st_dev != status.st_dev || last.st_ino != status.st_ino)
        problem = "it was moved while it was checked";
    return folders;
}

std::string check_opened(int fd, uid_t user)
{
    struct stat status { };
    if (::fstat(fd, &status) != 0)
        return cannot_check();
    if (!S_ISREG(status.st_mode))
        return "it is not a regular file";
    if (auto reason = reason_others_can_write(status, false, user))
        return *reason;
    auto real = real_path(fd);
    if (!real)
        return "cannot check it: its folder cannot be found";
    std::string problem;
    auto folders = folders_of(*real, status, problem);
    if (!problem.empty())
        return problem;
    for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder) {
        if (auto reason = reason_others_can_write(folder->status, true, user))
            return fmt::format("its folder {}: {}", folder->path.string(), *reason);
    }
    return {};
}

}

OwnerOnlyFile::OwnerOnlyFile(const std::filesystem::path& file, std::string_view kind, std::uint32_t user)
    : m_file(file)
    , m_fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC))
{
    if (m_fd < 0)
        refuse(file, kind, cannot_check());
    if (auto problem = check_opened(m_fd, user); !problem.empty()) {
        ::close(m_fd);
        refuse(file, kind, problem);
    }
}

OwnerOnlyFile::OwnerOnlyFile(const std::filesystem::path& file, std::string_view kind)
    : OwnerOnlyFile(file, kind, ::geteuid())
{
}

OwnerOnlyFile::~OwnerOnlyFile()
{
    ::close(m_fd);
}

std::string OwnerOnlyFile::read_all() const
{
    std::string text;
    std::array<char, 8192> buffer {};
    for (off_t offset = 0;;) {
        auto length = ::pread(m_fd, buffer.data(), buffer.size(), offset);
        if (length < 0 && errno == EINTR)
            continue;
        if (length < 0)
            throw Error(
                errc::invalid_argument, fmt::format("cannot read {}: {}", m_file.string(), std::strerror(errno)));
        if (length == 0)
            return text;
        text.append(buffer.data(), static_cast<std::size_t>(length));
        offset += length;
    }
}

std::string OwnerOnlyFile::descriptor_path() const
{
    return fmt::format("/proc/self/fd/{}", m_fd);
}

void check_owner_only(const std::filesystem::path& file, std::string_view kind, std::uint32_t user)
{
    OwnerOnlyFile checked(file, kind, user);
}

void check_owner_only(const std::filesystem::path& file, std::string_view kind)
{
    check_owner_only(file, kind, ::geteuid());
}

}
