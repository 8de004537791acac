/*
 * Turns a text of NAME = LOCATION lines into an ordered list of pairs and looks names up in it.
 * The default path comes from the environment; loading reads the whole file into memory and hands
 * it to the parser. The parser keeps the file's name as the origin, which a failed lookup quotes
 * in its error.
 */
#include "tarvex/engine/AliasFile.h"

#include "SqlLexer.h"
#include "tarvex/ServerErrors.h"
#include "tarvex/engine/EngineError.h"

#include <fmt/format.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace tarvex::engine {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string_view trimmed(std::string_view text)
{
    // Carriage returns count as blanks, so a file with CRLF line ends parses like one with plain
    // newlines.
    auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

}

std::filesystem::path AliasFile::default_file()
{
    // A variable that is set but empty counts as unset, here and below.
    if (const char* file = std::getenv("TVX_ALIASES"); file && *file)
        return file;
    // Stays empty when neither variable below is set, and the result is then the relative path
    // tarvex/aliases.
    std::filesystem::path config;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
        config = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        config = std::filesystem::path(home) / ".config";
    return config / "tarvex" / "aliases";
}

AliasFile AliasFile::load(const std::filesystem::path& file)
{
    // A folder opens as a stream that reads nothing, which would make every alias unknown.
    if (std::error_code error; std::filesystem::is_directory(file, error))
        throw EngineError(server_error::alias_file_missing,
            fmt::format("{} is a folder (name the file itself in TVX_ALIASES)", file.string()));
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw EngineError(
            server_error::alias_file_missing, fmt::format("{} (set TVX_ALIASES or create the file)", file.string()));
    std::ostringstream text;
    text << in.rdbuf();
    return parse(text.str(), file.string());
}

AliasFile AliasFile::parse(std::string_view text, std::string_view origin)
{
    AliasFile file;
    file.m_origin = origin;
    if (text.starts_with(kByteOrderMark))
        text.remove_prefix(kByteOrderMark.size());
    std::size_t number = 0;
    while (!text.empty()) {
        auto end = text.find('\n');
        auto line = trimmed(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // Blank and comment lines count too, so the number in an error matches the line in the
        // file.
        ++number;
        if (line.empty() || line.front() == '#')
            continue;
        // The first equals sign splits the line, so "A = b=c" gives the name "A" and the location
        // "b=c". Without one, the name is the whole line and the location is empty, which is
        // refused below.
        auto equals = line.find('=');
        auto name = trimmed(line.substr(0, equals));
        auto location = equals == std::string_view::npos ? std::string_view() : trimmed(line.substr(equals + 1));
        if (name.empty() || location.empty())
            throw EngineError(server_error::alias_file_malformed,
                fmt::format("{} line {}: expected NAME = LOCATION", origin, number));
        file.m_entries.emplace_back(std::string(name), std::string(location));
    }
    return file;
}

std::vector<std::string> AliasFile::names() const
{
    std::vector<std::string> names;
    names.reserve(m_entries.size());
    for (const auto& entry : m_entries)
        names.push_back(entry.first);
    return names;
}

std::optional<std::string> AliasFile::find(std::string_view alias) const
{
    auto name = trimmed(alias);
    // Parsing accepts a name given twice, and the earlier line wins here.
    for (const auto& [entry, location] : m_entries) {
        if (equal_ignoring_case(entry, name))
            return location;
    }
    return std::nullopt;
}

std::string AliasFile::resolve(std::string_view alias) const
{
    if (auto location = find(alias))
        return *location;
    throw EngineError(server_error::unknown_alias, fmt::format("\"{}\" is not in {}", alias, m_origin));
}

}
