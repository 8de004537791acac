#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvex::engine {

// The database alias file: lines "NAME = LOCATION", "#" comments, blank lines; names are
// matched without regard to case.
class AliasFile {
public:
    // TVX_ALIASES when set, else "$XDG_CONFIG_HOME/tarvex/aliases" (~/.config when unset).
    static std::filesystem::path default_file();

    // Reads the file; raises alias_file_missing, or alias_file_malformed naming the line.
    static AliasFile load(const std::filesystem::path& file);
    // Parses text; `origin` names it in messages.
    static AliasFile parse(std::string_view text, std::string_view origin);

    // The aliases in the file's order, as written.
    std::vector<std::string> names() const;
    // The location of an alias, if the file has it.
    std::optional<std::string> find(std::string_view alias) const;
    // The location of an alias; raises unknown_alias.
    std::string resolve(std::string_view alias) const;

private:
    std::string m_origin;
    std::vector<std::pair<std::string, std::string>> m_entries;
};

}
