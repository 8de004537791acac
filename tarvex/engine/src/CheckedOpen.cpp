#include "CheckedOpen.h"

#include "Sqlite.h"
#include "tarvex/ServerErrors.h"
#include "tarvex/engine/EngineError.h"

#include <fmt/format.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <utility>

namespace tarvex::engine {

namespace {

using OpenCall = int (*)(const char*, int, int);
using StatCall = int (*)(const char*, struct stat*);

// Initial-exec: the one pointer fits the room the loader keeps for libraries opened later, and
// the server module then needs no block of dynamic TLS, which LeakSanitizer misreads at exit once
// the module that had it was unloaded.
[[gnu::tls_model("initial-exec")]] constinit thread_local FileExpectation* t_expectation = nullptr;
OpenCall g_real_open = nullptr;
StatCall g_real_stat = nullptr;

bool restore_blocking(int fd, int flags)
{
    int status = ::fcntl(fd, F_GETFL);
    return status >= 0 && ::fcntl(fd, F_SETFL, (status & ~O_NONBLOCK) | (flags & O_NONBLOCK)) == 0;
}

int checked_open(const char* path, int flags, int mode)
{
    if (!t_expectation)
        return g_real_open(path, flags, mode);
    // Opening a fifo for reading would wait for a writer before it could be refused.
    int fd = g_real_open(path, flags | O_NONBLOCK, mode);
    if (fd < 0)
        return fd;
    if (t_expectation->accept_open(path, fd) && restore_blocking(fd, flags))
        return fd;
    ::close(fd);
    errno = EACCES;
    return -1;
}

// Before it opens a database file, SQLite looks for a descriptor of the same file that it keeps
// open already, found by stat() of the name; a name that leads elsewhere must not find one.
int checked_stat(const char* path, struct stat* status)
{
    int rc = g_real_stat(path, status);
    if (rc != 0 || !t_expectation || t_expectation->accept_stat(path, *status))
        return rc;
    errno = ENOENT;
    return -1;
}

void install_wrappers()
{
    static std::once_flag once;
    std::call_once(once, [] {
        sqlite3_vfs* vfs = sqlite().vfs_find(nullptr);
        if (!vfs || vfs->iVersion < 3 || !vfs->xSetSystemCall)
            throw EngineError(server_error::io_error, "SQLite's file layer cannot be checked");
        g_real_open = reinterpret_cast<OpenCall>(vfs->xGetSystemCall(vfs, "open"));
        g_real_stat = reinterpret_cast<StatCall>(vfs->xGetSystemCall(vfs, "stat"));
        if (!g_real_open || !g_real_stat
            || vfs->xSetSystemCall(vfs, "open", reinterpret_cast<sqlite3_syscall_ptr>(checked_open)) != SQLITE_OK
            || vfs->xSetSystemCall(vfs, "stat", reinterpret_cast<sqlite3_syscall_ptr>(checked_stat)) != SQLITE_OK)
            throw EngineError(server_error::io_error, "SQLite's file layer cannot be checked");
    });
}

}

FileExpectation::FileExpectation(const FileCheck& check)
    : m_check(check)
{
    install_wrappers();
    m_outer = std::exchange(t_expectation, this);
}

FileExpectation::~FileExpectation()
{
    t_expectation = m_outer;
}

std::string FileExpectation::refusal(const struct stat& status) const
{
    FileIdentity identity { status.st_dev, status.st_ino };
    if (!S_ISREG(status.st_mode))
        return "is not a regular file";
    if (std::find(m_check.taken.begin(), m_check.taken.end(), identity) != m_check.taken.end())
        return "is a file of the database itself or another user's schema";
    if (identity != m_check.identity)
        return "is no longer the file that was attached; attach it again with tvxadmin attach";
    return {};
}

bool FileExpectation::accept_open(const char* name, int fd)
{
    if (m_checked || (!m_name.empty() && m_name != name))
        return true;
    struct stat status { };
    m_refusal = ::fstat(fd, &status) == 0 ? refusal(status) : "cannot be checked";
    m_checked = m_refusal.empty();
    return m_checked;
}

bool FileExpectation::accept_stat(const char* name, const struct stat& status)
{
    if (m_checked || !m_name.empty())
        return true;
    if (!refusal(status).empty())
        return false;
    // SQLite may now take a descriptor it keeps of this very file instead of opening one.
    m_name = name;
    return true;
}

void FileExpectation::verify() const
{
    // A descriptor that SQLite kept was found by a name that led to the expected file.
    if (m_checked || (!m_name.empty() && m_refusal.empty()))
        return;
    auto why = m_refusal.empty() ? std::string("could not be opened and checked") : m_refusal;
    throw EngineError(server_error::no_privilege,
        fmt::format("the schema file {} of {} {}", m_check.file.string(), m_check.owner, why));
}

}
