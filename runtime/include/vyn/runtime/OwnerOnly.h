#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace vyn {

// Raises Error 70 unless no one but `user` or root can change what `file` holds: the file and
// every folder on its real path must belong to one of them, and neither the file nor a folder
// may be writable by its group or by others. A folder writable by all is accepted when it is
// sticky (as /tmp is), since no one else can then rename or remove what it holds. `kind` names
// the file in the description ("registry file", "module").
void check_owner_only(const std::filesystem::path& file, std::string_view kind, std::uint32_t user);
// The same for the effective user of the process.
void check_owner_only(const std::filesystem::path& file, std::string_view kind);

}
