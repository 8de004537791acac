#include "vyn/studio/PrivateDatabase.h"

#include "tarvex/engine/Catalog.h"

#include <sodium.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace vyn::studio {

namespace {

// 24 random bytes as URL-safe base64: one line, never empty.
std::string random_password()
{
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium could not start");
    unsigned char bytes[24];
    randombytes_buf(bytes, sizeof bytes);
    constexpr int variant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
    std::string text(sodium_base64_ENCODED_LEN(sizeof bytes, variant), '\0');
    sodium_bin2base64(text.data(), text.size(), bytes, sizeof bytes, variant);
    sodium_memzero(bytes, sizeof bytes);
    text.resize(text.find('\0'));
    return text;
}

void wipe(std::string& secret)
{
    sodium_memzero(secret.data(), secret.size());
    secret.clear();
}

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

// The alias file names the folder by its own path, which the studio made: no text of the user's.
void write_alias_file(const std::filesystem::path& file, const std::filesystem::path& folder)
{
    auto text = std::string(PrivateDatabase::kAlias) + " = " + folder.string() + "\n";
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        throw std::system_error(errno, std::generic_category(), "cannot write " + file.string());
    bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    if (!written)
        throw std::runtime_error("cannot write " + file.string());
}

}

PrivateDatabase::PrivateDatabase(const std::filesystem::path& data_folder, const std::filesystem::path& sqlite_file)
    : m_sqlite_file(checked_sqlite_file(sqlite_file))
    , m_folder(private_folder(data_folder))
{
    // SYSTEM's password is needed once, to make the catalog; nobody logs in as SYSTEM.
    std::string system_password;
    try {
        m_owner_lock = lock_owner_file(m_folder);
        m_password = random_password();
        system_password = random_password();
        tarvex::engine::Catalog::create(m_folder / "catalog", system_password);
        wipe(system_password);
        tarvex::engine::Catalog catalog(m_folder / "catalog");
        catalog.add_user(kUser, m_password);
        catalog.attach(kUser, m_sqlite_file);
        // The user the catalog starts with is no part of the file: the tree shows the file's alone.
        catalog.drop_user("SYSTEM");
        m_alias_file = m_folder / "aliases";
        write_alias_file(m_alias_file, m_folder / "catalog");
    } catch (...) {
        wipe(system_password);
        wipe(m_password);
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
        if (m_owner_lock >= 0)
            ::close(m_owner_lock);
        throw;
    }
}

PrivateDatabase::~PrivateDatabase()
{
    wipe(m_password);
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
    ::close(m_owner_lock);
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

AliasFileOverride::AliasFileOverride(const std::filesystem::path& file)
{
    if (const char* previous = std::getenv("TVX_ALIASES"))
        m_previous = previous;
    ::setenv("TVX_ALIASES", file.c_str(), 1);
}

AliasFileOverride::~AliasFileOverride()
{
    if (m_previous)
        ::setenv("TVX_ALIASES", m_previous->c_str(), 1);
    else
        ::unsetenv("TVX_ALIASES");
}

}
