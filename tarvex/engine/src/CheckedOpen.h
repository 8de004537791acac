#pragma once

// SQLite opens its files by name, so a check of an attached schema file by its name could pass on
// one file while SQLite then opens another that a link put in its place. The check is made on the
// descriptor SQLite itself opened instead: the unix VFS's open() and stat() are wrapped, and while
// a FileExpectation is alive on a thread, the database file SQLite opens next on that thread must
// be the expected one.

#include "DatabaseFiles.h"
#include "tarvex/engine/EngineError.h"

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

namespace tarvex::engine {

// What an attached schema file must be each time it is opened.
struct FileCheck {
    std::string owner;
    std::filesystem::path file;
    // Kept when the file was attached; zero when it never was recorded, which nothing matches.
    FileIdentity identity;
    // The catalog, its journals and the other users' schemas.
    std::vector<FileIdentity> taken;
};

class FileExpectation {
public:
    explicit FileExpectation(const FileCheck& check);
    ~FileExpectation();
    FileExpectation(const FileExpectation&) = delete;
    FileExpectation& operator=(const FileExpectation&) = delete;

    // Raises no_privilege when SQLite was refused the file it tried to open, or opened none
    // that was checked.
    void verify() const;

    // For the wrappers: whether SQLite may go on with the file it opened as `fd` under `name`.
    bool accept_open(const char* name, int fd);
    // Whether SQLite may go on with what stat() found under `name`.
    bool accept_stat(const char* name, const struct stat& status);

private:
    // Why a file of this status may not be used, or "" when it may.
    std::string refusal(const struct stat& status) const;

    const FileCheck& m_check;
    FileExpectation* m_outer = nullptr;
    // The name under which SQLite opens the database file, once known; files of other names
    // opened after it are its journals.
    std::string m_name;
    bool m_checked = false;
    std::string m_refusal;
};

// Runs `open`, which makes SQLite open the file of `check`, and raises no_privilege when that
// is not the file it must be. With no check, runs `open` alone.
template<class Open>
auto open_checked(const FileCheck* check, Open&& open)
{
    if (!check)
        return open();
    FileExpectation expectation(*check);
    try {
        auto result = open();
        expectation.verify();
        return result;
    } catch (const EngineError&) {
        // SQLite reports a refused file as one it cannot open; the refusal says why.
        expectation.verify();
        throw;
    }
}

}
