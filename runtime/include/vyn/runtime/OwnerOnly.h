#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace vyn {

// A file opened and then checked on its descriptor as check_owner_only says, so that what is
// read or loaded afterwards is what was checked, whatever links are changed meanwhile.
class OwnerOnlyFile {
public:
    OwnerOnlyFile(const std::filesystem::path& file, std::string_view kind, std::uint32_t user);
    OwnerOnlyFile(const std::filesystem::path& file, std::string_view kind);
    ~OwnerOnlyFile();
    OwnerOnlyFile(const OwnerOnlyFile&) = delete;
    OwnerOnlyFile& operator=(const OwnerOnlyFile&) = delete;

    // All the file holds; raises Error 70 when it cannot be read.
    std::string read_all() const;
    // A name that opens the checked file itself (for dlopen) while this object lives.
    std::string descriptor_path() const;

private:
    std::filesystem::path m_file;
    int m_fd = -1;
};

// Raises Error 70 unless no one but `user` or root can change what `file` holds: the file and
// every folder on its real path must belong to one of them, and neither the file nor a folder
// may be writable by its group or by others. A folder writable by all is accepted when it is
// sticky (as /tmp is), since no one else can then rename or remove what it holds. The file is
// opened first and the checks are made on what was opened: each folder is reached from the
// root without following links. `kind` names the file in the description ("registry file",
// "module").
void check_owner_only(const std::filesystem::path& file, std::string_view kind, std::uint32_t user);
// The same for the effective user of the process.
void check_owner_only(const std::filesystem::path& file, std::string_view kind);

}
