#pragma once

#include "vyn/runtime/Guid.h"

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vyn {

// One registered class.
struct ClassRecord {
    Guid clsid;
    std::string progid;
    std::filesystem::path module;
    std::string type_library;
    bool control = false;
    friend bool operator==(const ClassRecord&, const ClassRecord&) = default;
};

// The registry: a text file, one record a line,
// "<clsid> <TAB> <progid> <TAB> <module> <TAB> <type library> <TAB> control|class",
// optionally followed by read-only files (the system's) whose records count where the first
// file names neither their class id nor their ProgID. A relative module path is taken from the
// folder of the file that holds it, so that an installed tree can move as a whole.
// Changes rewrite the first file atomically while holding a lock on "<file>.lock", so that
// registrations running in parallel never lose each other's records.
class Registry {
public:
    explicit Registry(std::filesystem::path file, std::vector<std::filesystem::path> read_only = {});

    // The registry hosts read: VYN_REGISTRY alone when set; else the user's file
    // (default_file()) followed by the system's files (system_files()).
    static Registry standard();
    // VYN_REGISTRY when set, else "$XDG_CONFIG_HOME/vyntree/registry" (~/.config when unset).
    static std::filesystem::path default_file();
    // "vyntree/registry" in each folder of XDG_CONFIG_DIRS ("/etc/xdg" when unset), then in the
    // installation's own configuration folder when that is not among them.
    static std::vector<std::filesystem::path> system_files();

    // The file changes go to.
    const std::filesystem::path& file() const noexcept { return m_file; }
    const std::vector<std::filesystem::path>& read_only_files() const noexcept { return m_read_only; }

    // All records, the writable file's first; a missing file has none. A malformed line raises
    // Error 5 naming the line; a file that others than its owner could change raises Error 70
    // (see check_owner_only).
    std::vector<ClassRecord> records() const;
    std::optional<ClassRecord> find_progid(std::string_view progid) const;
    std::optional<ClassRecord> find_clsid(const Guid& clsid) const;

    // Adds the records, replacing any with the same class id or ProgID.
    void add(std::span<const ClassRecord> records);
    // Removes the records of these class ids.
    void remove(std::span<const Guid> clsids);

private:
    template<class Change>
    void rewrite(Change change);

    std::filesystem::path m_file;
    std::vector<std::filesystem::path> m_read_only;
};

}
