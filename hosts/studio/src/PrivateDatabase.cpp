#include "vyn/studio/PrivateDatabase.h"

#include "Database.h"
#include "EmbeddedBackend.h"
#include "ServerObject.h"
#include "tarvex/engine/Catalog.h"
#include "tarvex/engine/Connection.h"
#include "tarvex/engine/EngineError.h"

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
    auto resolved = std::filesystem::canonical(file, error);
    if (error)
        throw std::runtime_error("cannot open " + file.string() + ": " + error.message());
    if (!std::filesystem::is_regular_file(resolved))
        throw std::runtime_error(file.string() + " is not a file");
    return resolved;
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
    std::filesystem::permissions(parent, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
    auto pattern = (parent / (std::string(kFolderPrefix) + "XXXXXX")).string();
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
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::rename(locking.c_str(), (folder / kOwnerFile).c_str()) != 0) {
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
    if (!entry.path().filename().string().starts_with(kFolderPrefix) || entry.is_symlink(error)
        || !entry.is_directory(error))
        return -1;
    int fd = ::open((entry.path() / kOwnerFile).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) == 0)
        return fd;
    ::close(fd);
    return -1;
}

}

PrivateDatabase::PrivateDatabase(const std::filesystem::path& data_folder, const std::filesystem::path& sqlite_file)
    : m_sqlite_file(checked_sqlite_file(sqlite_file))
    , m_folder(private_folder(data_folder))
{
    try {
        m_owner_lock = lock_owner_file(m_folder);
        tarvex::engine::Catalog::create(m_folder / "catalog");
        tarvex::engine::Catalog catalog(m_folder / "catalog");
        catalog.add_user(kUser);
        catalog.attach(kUser, m_sqlite_file);
        // The user the catalog starts with is no part of the file: the tree shows the file's alone.
        catalog.drop_user("SYSTEM");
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

// The folder's own permissions let the studio in, as they let its administrator tool in.
std::function<Ref<Dispatch>()> PrivateDatabase::opener() const
{
    return [catalog = m_folder / "catalog"] {
        std::unique_ptr<tarvex::engine::Connection> connection;
        try {
            connection = tarvex::engine::Connection::open_as(catalog, kUser);
        } catch (const tarvex::engine::EngineError& failure) {
            throw tarvex::server::to_error(failure);
        }
        return Ref<Dispatch>(make<tarvex::server::Database>(std::make_shared<tarvex::server::ErrorLog>(),
            std::make_unique<tarvex::server::EmbeddedBackend>(std::move(connection))));
    };
}

std::size_t sweep_stale_private_databases(const std::filesystem::path& data_folder)
{
    std::size_t removed = 0;
    std::error_code error;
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
