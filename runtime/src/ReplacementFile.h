#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vyn {

// A new file beside `target` that replaces it on commit and is removed otherwise. When the
// target is a symbolic link, the file it leads to is replaced and the link kept.
class ReplacementFile {
public:
    // `kind` names what the file holds, in error descriptions ("cannot save form ..."); a file
    // made where none was gets `new_mode` less the umask.
    ReplacementFile(std::filesystem::path target, std::string_view kind, unsigned new_mode = 0666);
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;
    ~ReplacementFile();

    void write(std::string_view text);
    // Flushes the file to disk, renames it over the target and flushes the folder.
    void commit();

private:
    std::filesystem::path linked_file() const;
    [[noreturn]] void fail(int error) const;
    void sync_folder() const;

    std::filesystem::path m_target;
    std::string m_kind;
    std::filesystem::path m_replaced;
    std::filesystem::path m_folder;
    std::filesystem::path m_path;
    int m_fd = -1;
    bool m_committed = false;
};

}
