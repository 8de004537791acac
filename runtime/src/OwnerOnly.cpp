/*
 * Rejects a file when ownership or mode bits let someone other than the given user or root change
 * it, or change a folder above it. The path is resolved first, then the file and each folder up to
 * the root are checked, and the first objection is thrown as permission_denied.
 */
#include "vyn/runtime/OwnerOnly.h"

#include "vyn/runtime/Error.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fmt/format.h>
#include <optional>
#include <string>

namespace vyn {

namespace {

constexpr mode_t kWritableByOthers = S_IWGRP | S_IWOTH;

// Why others could change the file or folder at `path`, or nothing when they cannot.
std::optional<std::string> reason_others_can_write(const std::filesystem::path& path, bool folder, uid_t user)
{
    struct stat status { };
    if (::stat(path.c_str(), &status) != 0)
        return fmt::format("cannot check it: {}", std::strerror(errno));
    if (status.st_uid != user && status.st_uid != 0)
        return fmt::format("it belongs to user id {}, neither you nor root", status.st_uid);
    // In a sticky folder users cannot rename or delete each other's entries, so mode 1777 passes
    // while 0777 is refused. On a plain file the bit gives no such protection and is ignored.
    bool sticky = folder && (status.st_mode & S_ISVTX) != 0;
    if ((status.st_mode & kWritableByOthers) != 0 && !sticky)
        return fmt::format("its group or others can write it (mode {:04o})", status.st_mode & 07777);
    return std::nullopt;
}

[[noreturn]] void refuse(const std::filesystem::path& file, std::string_view kind, const std::string& reason)
{
    throw Error(errc::permission_denied,
        fmt::format("{}: refusing the {} {}: {}; only its owner (you or root) may be able to change it",
            standard_message(errc::permission_denied), kind, file.string(), reason));
}

}

void check_owner_only(const std::filesystem::path& file, std::string_view kind, std::uint32_t user)
{
    // The checks run on the path with its links resolved. canonical needs the file to exist, so a
    // missing one is refused as well.
    std::error_code error;
    auto real = std::filesystem::canonical(file, error);
    if (error)
        refuse(file, kind, fmt::format("cannot check it: {}", error.message()));
    if (auto reason = reason_others_can_write(real, false, user))
        refuse(file, kind, *reason);
    // The root is checked before the loop ends: for /etc/xdg/file the folders are /etc/xdg, /etc
    // and /.
    for (auto folder = real.parent_path();; folder = folder.parent_path()) {
        if (auto reason = reason_others_can_write(folder, true, user))
            refuse(file, kind, fmt::format("its folder {}: {}", folder.string(), *reason));
        if (folder == folder.root_path())
            return;
    }
}

void check_owner_only(const std::filesystem::path& file, std::string_view kind)
{
    check_owner_only(file, kind, ::geteuid());
}

}
