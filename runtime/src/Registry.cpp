#include "vyn/runtime/Registry.h"

#include "ReplacementFile.h"

#include "vyn/runtime/Error.h"
#include "vyn/runtime/OwnerOnly.h"
#include "vyn/runtime/String.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fmt/format.h>
#include <fstream>
#include <sstream>

namespace vyn {

namespace {

// Empty fields are kept, so the count is always one more than the number of tabs: "a", tab, tab,
// "b" gives "a", "" and "b".
std::vector<std::string> split_fields(const std::string& line)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (true) {
        auto tab = line.find('\t', start);
        // After the last tab, tab is npos and the length is far too large; substr cuts it to the
        // rest of the line.
        fields.push_back(line.substr(start, tab - start));
        if (tab == std::string::npos)
            return fields;
        start = tab + 1;
    }
}

ClassRecord parse_record(const std::string& line, const std::filesystem::path& file, int line_number)
{
    auto fields = split_fields(line);
    // A wrong field count leaves clsid empty, and the test below then stops before it reads
    // fields[4].
    auto clsid = fields.size() == 5 ? Guid::parse(fields[0]) : std::nullopt;
    if (!clsid || (fields[4] != "control" && fields[4] != "class"))
        throw Error(
            errc::invalid_argument, fmt::format("{}:{}: malformed registry record", file.string(), line_number));
    return ClassRecord { *clsid, fields[1], fields[2], fields[3], fields[4] == "control" };
}

// A registry names the modules every host loads, so one that others could change is refused.
// The records come as the file holds them, module paths unresolved.
std::vector<ClassRecord> read_records(const std::filesystem::path& file)
{
    std::vector<ClassRecord> records;
    std::error_code error;
    if (!std::filesystem::exists(file, error))
        return records;
    std::istringstream in(OwnerOnlyFile(file, "registry file").read_all());
    std::string line;
    int line_number = 0;
    while (std::getline(in, line)) {
        ++line_number;
        if (line.empty() || line.front() == '#')
            continue;
        records.push_back(parse_record(line, file, line_number));
    }
    return records;
}

// Writes the five fields in the order parse_record expects them. Only records reach this function,
// so comment lines from the previous file give way to the single header.
std::string format_records(const std::vector<ClassRecord>& records)
{
    std::string text = "# VynTree registry: class id, ProgID, module, type library, kind\n";
    for (const auto& record : records) {
        text += fmt::format("{}\t{}\t{}\t{}\t{}\n", record.clsid.to_string(), record.progid, record.module.string(),
            record.type_library, record.control ? "control" : "class");
    }
    return text;
}

[[noreturn]] void raise_system_error(const std::string& what, const std::filesystem::path& path)
{
    throw Error(errc::invalid_argument, fmt::format("{} {}: {}", what, path.string(), std::strerror(errno)));
}

// Holds an exclusive lock on "<file>.lock" for the lifetime of the object.
class FileLock {
public:
    // The lock is on a separate file because the registry itself is replaced by a rename: a lock
    // on the old file would not hold back a process that opens the new one. The lock file stays
    // behind after use.
    explicit FileLock(const std::filesystem::path& file)
    {
        auto lock_path = file.string() + ".lock";
        m_fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (m_fd < 0)
            raise_system_error("cannot open lock file", lock_path);
        // flock waits until the lock is free; a signal can interrupt the wait, which is then
        // simply resumed.
        while (::flock(m_fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                ::close(m_fd);
                raise_system_error("cannot lock", lock_path);
            }
        }
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    // Closing the descriptor is what releases the lock.
    ~FileLock() { ::close(m_fd); }

private:
    int m_fd = -1;
};

// Made writable by their owner alone whatever the umask, since a registry in a folder that others
// can write is refused.
void create_folders(const std::filesystem::path& folder)
{
    // Works from the top down: the recursion stops at the first ancestor that exists, or at the
    // empty parent of a relative path, and folders are made on the way back.
    std::error_code error;
    if (folder.empty() || std::filesystem::exists(folder, error))
        return;
    create_folders(folder.parent_path());
    // Another process may create the folder between the check and mkdir, so EEXIST counts as
    // success.
    if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST)
        raise_system_error("cannot create folder", folder);
}

void resolve_modules(std::vector<ClassRecord>& records, const std::filesystem::path& file)
{
    // Relative module paths count from the registry's own folder: "../lib/a.so" in
    // /etc/xdg/vyntree/registry becomes /etc/xdg/lib/a.so.
    auto folder = std::filesystem::absolute(file).parent_path();
    for (auto& record : records) {
        if (record.module.is_relative())
            record.module = (folder / record.module).lexically_normal();
    }
}

// Either key alone is enough, so a record that reuses a ProgID under a new class id still
// displaces the old one.
bool same_class(const ClassRecord& one, const ClassRecord& other)
{
    return one.clsid == other.clsid || names_equal(one.progid, other.progid);
}

std::vector<std::filesystem::path> split_path_list(std::string_view list)
{
    // The list "/a::b:/c" yields /a and /c: the empty entry and the relative "b" are dropped.
    std::vector<std::filesystem::path> folders;
    while (!list.empty()) {
        auto colon = list.find(':');
        auto folder = list.substr(0, colon);
        // Relative entries are ignored, as the base directory rules ask.
        if (!folder.empty() && folder.front() == '/')
            folders.emplace_back(folder);
        list.remove_prefix(colon == std::string_view::npos ? list.size() : colon + 1);
    }
    return folders;
}

void write_atomically(const std::filesystem::path& file, const std::string& text)
{
    // Mode 0644 keeps a newly made registry unwritable for group and others, as read_records
    // demands on the next read.
    ReplacementFile replacement(file, "registry", 0644);
    replacement.write(text);
    replacement.commit();
}

}

Registry::Registry(std::filesystem::path file, std::vector<std::filesystem::path> read_only)
    : m_file(std::move(file))
    , m_read_only(std::move(read_only))
{
}

Registry Registry::standard()
{
    // With VYN_REGISTRY set, no system files are passed along, so that one file is the whole
    // registry. An empty value counts as unset.
    if (const char* file = std::getenv("VYN_REGISTRY"); file && *file)
        return Registry(file);
    return Registry(default_file(), system_files());
}

std::filesystem::path Registry::default_file()
{
    if (const char* file = std::getenv("VYN_REGISTRY"); file && *file)
        return file;
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config)
        return std::filesystem::path(config) / "vyntree" / "registry";
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home ? home : ".") / ".config" / "vyntree" / "registry";
}

std::vector<std::filesystem::path> Registry::system_files()
{
    const char* dirs = std::getenv("XDG_CONFIG_DIRS");
    auto folders = split_path_list(dirs && *dirs ? dirs : "/etc/xdg");
    // Placed last unless already listed, so the folders from the environment take precedence over
    // it.
    std::filesystem::path installed = VYN_SYSTEM_CONFIG_DIR;
    if (std::find(folders.begin(), folders.end(), installed) == folders.end())
        folders.push_back(installed);
    for (auto& folder : folders)
        folder /= "vyntree/registry";
    return folders;
}

std::vector<ClassRecord> Registry::records() const
{
    auto records = read_records(m_file);
    resolve_modules(records, m_file);
    for (const auto& file : m_read_only) {
        auto more = read_records(file);
        resolve_modules(more, file);
        // The comparison is with earlier files only, as more is appended afterwards. Two records
        // for one class within the same file both stay, and the lookups return the first.
        std::erase_if(more, [&](const ClassRecord& record) {
            return std::any_of(
                records.begin(), records.end(), [&](const ClassRecord& seen) { return same_class(seen, record); });
        });
        records.insert(records.end(), more.begin(), more.end());
    }
    return records;
}

std::optional<ClassRecord> Registry::find_progid(std::string_view progid) const
{
    for (auto& record : records()) {
        if (names_equal(record.progid, progid))
            return record;
    }
    return std::nullopt;
}

std::optional<ClassRecord> Registry::find_clsid(const Guid& clsid) const
{
    for (auto& record : records()) {
        if (record.clsid == clsid)
            return record;
    }
    return std::nullopt;
}

// The folder comes first because the lock file lives in it, and the lock comes before the read so
// that two processes cannot overwrite each other's changes. Module paths are not resolved here, so
// relative ones are written back as they stood. If change or the write throws, the old file
// remains.
template<class Change>
void Registry::rewrite(Change change)
{
    create_folders(m_file.parent_path());
    FileLock lock(m_file);
    auto records = read_records(m_file);
    change(records);
    write_atomically(m_file, format_records(records));
}

void Registry::add(std::span<const ClassRecord> added)
{
    rewrite([&](std::vector<ClassRecord>& records) {
        for (const auto& record : added) {
            // Erasing once per added record also settles clashes within the added list itself: the
            // later record wins.
            std::erase_if(records, [&](const ClassRecord& old) { return same_class(old, record); });
            records.push_back(record);
        }
    });
}

void Registry::remove(std::span<const Guid> clsids)
{
    rewrite([&](std::vector<ClassRecord>& records) {
        // Ids that are not registered are ignored.
        std::erase_if(records,
            [&](const ClassRecord& old) { return std::find(clsids.begin(), clsids.end(), old.clsid) != clsids.end(); });
    });
}

}
