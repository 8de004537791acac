#include "vyn/studio/PrivateDatabase.h"

#include "vyn/runtime/CreateObject.h"
#include "vyn/runtime/Module.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace vyn::studio {

namespace {

std::filesystem::path checked_sqlite_file(const std::filesystem::path& file)
{
    std::error_code error;
    // canonical() resolves symbolic links and relative parts and fails when the path doesn't
    // exist, so the stored path doesn't depend on the working directory.
    auto resolved = std::filesystem::canonical(file, error);
    if (error)
        throw std::runtime_error("cannot open " + file.string() + ": " + error.message());
    if (!std::filesystem::is_regular_file(resolved))
        throw std::runtime_error(file.string() + " is not a file");
    return resolved;
}

// A path as automation text, for the engine's class.
String text_of(const std::filesystem::path& path)
{
    try {
        return from_utf8(path.string());
    } catch (const Error&) {
        throw std::runtime_error("cannot open " + path.string() + ": its name is not UTF-8 text");
    }
}

constexpr const char* kFolderPrefix = "db-";
constexpr const char* kOwnerFile = "owner.lock";

std::filesystem::path databases_folder(const std::filesystem::path& data_folder)
{
    return data_folder / "databases";
}

// A new folder of mode 0700 under DATA/databases (made 0700 too when absent).
std::filesystem::path private_folder(const std::filesystem::path& data_folder)
{
    auto parent = databases_folder(data_folder);
    std::filesystem::create_directories(parent);
    // Applied on each call, so a folder that already existed with wider permissions is narrowed as
    // well.
    std::filesystem::permissions(parent, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
    auto pattern = (parent / (std::string(kFolderPrefix) + "XXXXXX")).string();
    // mkdtemp writes the generated name over the six X's, so it needs a writable, NUL-terminated
    // buffer.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!::mkdtemp(name.data()))
        throw std::system_error(errno, std::generic_category(), "cannot make a folder under " + parent.string());
    return std::filesystem::path(name.data());
}

// The owner file is locked before it gets its name: a sweep never finds it unlocked while the
// folder's studio runs.
int lock_owner_file(const std::filesystem::path& folder)
{
    auto locking = folder / (std::string(kOwnerFile) + ".new");
    int fd = ::open(locking.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        throw std::system_error(errno, std::generic_category(), "cannot write " + locking.string());
    // The lock belongs to the open file and not to its name, so it survives the rename.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::rename(locking.c_str(), (folder / kOwnerFile).c_str()) != 0) {
        // Saved first because close() may change errno.
        auto error = errno;
        ::close(fd);
        throw std::system_error(error, std::generic_category(), "cannot lock " + locking.string());
    }
    return fd;
}

// The owner file of a folder a studio made, locked, when that studio has gone; -1 otherwise.
int lock_if_stale(const std::filesystem::directory_entry& entry)
{
    std::error_code error;
    // is_directory follows symbolic links, so links are ruled out separately before it.
    if (!entry.path().filename().string().starts_with(kFolderPrefix) || entry.is_symlink(error)
        || !entry.is_directory(error))
        return -1;
    int fd = ::open((entry.path() / kOwnerFile).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    // Getting the lock means that no process holds it any more. The caller then owns the
    // descriptor and must close it; a folder without an owner file yields -1 and is left alone.
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) == 0)
        return fd;
    ::close(fd);
    return -1;
}

}

PrivateDatabase::PrivateDatabase(
    const Registry& registry, const std::filesystem::path& data_folder, const std::filesystem::path& sqlite_file)
    : m_sqlite_file(checked_sqlite_file(sqlite_file))
    , m_folder(private_folder(data_folder))
{
    try {
        m_owner_lock = lock_owner_file(m_folder);
        auto catalog = text_of(m_folder / "catalog");
        auto file = text_of(m_sqlite_file);
        m_engine = class_factory(registry, kEngineProgId);
        engine_object()->call("Make", catalog, file, ascii(kUser));
    } catch (...) {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
        if (m_owner_lock >= 0)
            ::close(m_owner_lock);
        throw;
    }
}

PrivateDatabase::~PrivateDatabase()
{
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
    ::close(m_owner_lock);
}

Ref<Dispatch> PrivateDatabase::open() const
{
    return opener()();
}

Ref<Dispatch> PrivateDatabase::engine_object() const
{
    auto engine = m_engine->create_instance();
    if (!engine)
        throw Error(errc::cannot_create_object);
    return engine;
}

// The folder's own permissions let the studio in, as they let its administrator tool in. Each
// opener owns an engine object of its own, made here on the caller's thread, as a session is for
// a server's opener: reference counts are not shared between threads. An opener that outlives
// this object opens a folder that is gone, and says so.
std::function<Ref<Dispatch>()> PrivateDatabase::opener() const
{
    return [engine = engine_object(), catalog = text_of(m_folder / "catalog")] {
        return engine->call("Open", catalog, ascii(kUser)).to_object();
    };
}

std::size_t sweep_stale_private_databases(const std::filesystem::path& data_folder)
{
    std::size_t removed = 0;
    std::error_code error;
    // With the error code given, a missing databases folder makes an empty iteration and the
    // result is 0.
    for (const auto& entry : std::filesystem::directory_iterator(databases_folder(data_folder), error)) {
        int lock = lock_if_stale(entry);
        if (lock < 0)
            continue;
        if (std::filesystem::remove_all(entry.path(), error) > 0)
            ++removed;
        ::close(lock);
    }
    return removed;
}

}
