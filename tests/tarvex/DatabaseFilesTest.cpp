// The files of a database folder: who may read them, what a failed init leaves, and which files
// tvxadmin attach hands to a user.
#include "TestDatabase.h"
#include "tarvex/ServerErrors.h"
#include "tarvex/engine/FaultInjection.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>

#include <fmt/format.h>

#include <fstream>
#include <functional>

namespace tarvex::engine {
namespace {

using test::error_message;
using test::error_number;
using test::make_sqlite_file;
using test::Rows;
using test::rows_of;

// Keeps the permission bits plus setuid, setgid and sticky, and drops the file type. If stat
// fails, the expectation is recorded and the zeroed status gives mode 0.
mode_t mode_of(const std::filesystem::path& path)
{
    struct stat status { };
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

// Sets the process umask for a scope.
class ScopedUmask {
public:
    // umask sets the new mask and returns the old one in the same call. The mask belongs to the
    // whole process, so it has to be put back when the scope ends.
    explicit ScopedUmask(mode_t mask)
        : m_old(::umask(mask))
    {
    }
    ~ScopedUmask() { ::umask(m_old); }

private:
    mode_t m_old;
};

// The order of the add_user calls matters: SYSTEM is user 1, so mallory is 2, scott 3 and app 4,
// and a user's own schema file carries that number, as in schemas/3.db for SCOTT.
class AttachTest : public testing::Test {
protected:
    void SetUp() override
    {
        db.add_user("mallory", "mallory");
        db.add_user("scott", "tiger");
        db.add_user("app", "app");
        db.run("SCOTT", "CREATE TABLE DEPT(DEPTNO INTEGER PRIMARY KEY);");
        make_sqlite_file(dir() / "app.db", "CREATE TABLE notes(id INTEGER PRIMARY KEY)");
        db.catalog().attach("app", dir() / "app.db");
    }

    const std::filesystem::path& dir() const { return db.dir(); }

    // What each user's schema holds, as tvxadmin list shows it.
    std::vector<std::vector<std::string>> tables() const
    {
        // One entry per user, in the order users() gives them, so two snapshots can be compared to
        // show that a refused attach changed nothing.
        std::vector<std::vector<std::string>> tables;
        for (const auto& user : db.catalog().users())
            tables.push_back(user.tables);
        return tables;
    }

    test::TestDatabase db;
};

TEST_F(AttachTest, RefusesTheCatalogTheDatabasesOwnFilesAndAnotherUsersSchema)
{
    auto catalog = db.folder() / "catalog.db";
    std::filesystem::create_symlink(catalog, dir() / "catalog-link.db");
    std::filesystem::create_hard_link(catalog, dir() / "catalog-copy.db");
    std::filesystem::create_symlink(dir() / "app.db", dir() / "app-link.db");
    std::filesystem::create_hard_link(dir() / "app.db", dir() / "app-copy.db");
    make_sqlite_file(db.folder() / "schemas" / "99.db", "CREATE TABLE later(a)");
    // An open session keeps the catalog's write-ahead log.
    auto scott = db.connect("SCOTT");
    ASSERT_TRUE(std::filesystem::exists(db.folder() / "catalog.db-wal"));
    std::filesystem::create_hard_link(db.folder() / "catalog.db-wal", dir() / "wal-copy.db");
    struct Case {
        const char* label;
        std::filesystem::path file;
        const char* says;
    };
    for (const auto& c : std::vector<Case> {
             { "the catalog", catalog, "is a file of the database itself" },
             { "the catalog through a symbolic link", dir() / "catalog-link.db", "is a file of the database itself" },
             { "the catalog through a hard link", dir() / "catalog-copy.db", "is a file of the database itself" },
             { "another user's own schema", db.folder() / "schemas" / "3.db", "is already the schema of SCOTT" },
             { "a schema file no user has yet", db.folder() / "schemas" / "99.db", "is a file of the database itself" },
             { "the catalog's journal", db.folder() / "catalog.db-wal", "is a file of the database itself" },
             { "the journal through a hard link", dir() / "wal-copy.db", "is a file of the database itself" },
             { "another user's attached file", dir() / "app.db", "is already the schema of APP" },
             { "it through a symbolic link", dir() / "app-link.db", "is already the schema of APP" },
             { "it through a hard link", dir() / "app-copy.db", "is already the schema of APP" },
             { "it by a longer path", dir() / "." / "app.db", "is already the schema of APP" },
         }) {
        auto before = tables();
        auto message = error_message([&] { db.catalog().attach("mallory", c.file); });
        EXPECT_NE(message.find(c.says), std::string::npos) << c.label << ": " << message;
        EXPECT_EQ(error_number([&] { db.catalog().attach("mallory", c.file); }), server_error::no_privilege) << c.label;
        EXPECT_EQ(tables(), before) << c.label;
    }
    auto mallory = Connection::login(db.folder(), "mallory", "mallory");
    EXPECT_EQ(rows_of(*mallory, "SELECT count(*) FROM MALLORY.sqlite_schema"), (Rows { { "0" } }))
        << "MALLORY's schema is still MALLORY's own";
}

TEST_F(AttachTest, TakesOnlyARegularFileOnAnOrdinaryFileSystem)
{
    ASSERT_EQ(::mkfifo((dir() / "fifo").c_str(), 0600), 0);
    std::filesystem::create_directories(dir() / "folder");
    struct Case {
        std::filesystem::path file;
        const char* says;
    };
    for (const auto& c : std::vector<Case> {
             { "/proc/self/status", "is on a file system the kernel makes up" },
             { "/proc/1/cmdline", "is on a file system the kernel makes up" },
             { "/sys/kernel/uevent_seqnum", "is on a file system the kernel makes up" },
             { "/dev/null", "is not a regular file" },
             { dir() / "fifo", "is not a regular file" },
             { dir() / "folder", "is not a regular file" },
             { dir() / "missing.db", "is not a readable file" },
         }) {
        auto before = tables();
        EXPECT_EQ(error_number([&] { db.catalog().attach("mallory", c.file); }), server_error::io_error) << c.file;
        auto message = error_message([&] { db.catalog().attach("mallory", c.file); });
        EXPECT_NE(message.find(c.says), std::string::npos) << c.file << ": " << message;
        EXPECT_EQ(tables(), before) << c.file;
        EXPECT_EQ(rows_of(*db.connect("MALLORY"), "SELECT count(*) FROM MALLORY.sqlite_schema"), (Rows { { "0" } }));
    }
}

// What a user may put in place of the file attached for them, between logins.
TEST_F(AttachTest, AFileSwappedAfterAttachKeepsOutItsUserAlone)
{
    auto attached = dir() / "app.db";
    auto kept = dir() / "app-kept.db";
    make_sqlite_file(dir() / "other.db", "CREATE TABLE notes(id INTEGER PRIMARY KEY)");
    std::filesystem::create_hard_link(db.folder() / "catalog.db", dir() / "catalog-copy.db");
    ASSERT_EQ(::mkfifo((dir() / "fifo").c_str(), 0600), 0);
    struct Case {
        const char* label;
        std::function<void()> swap;
        const char* says;
    };
    auto link_to = [&](const std::filesystem::path& target) {
        return [&, target] { std::filesystem::create_symlink(target, attached); };
    };
    auto rename_from = [&](const std::filesystem::path& source) {
        return [&, source] { std::filesystem::rename(source, attached); };
    };
    for (const auto& c : std::vector<Case> {
             { "a link to the catalog", link_to(db.folder() / "catalog.db"), "is a file of the database itself" },
             { "the catalog by a hard link", rename_from(dir() / "catalog-copy.db"),
                 "is a file of the database itself" },
             { "a link to another user's schema", link_to(db.folder() / "schemas" / "3.db"),
                 "is a file of the database itself or another user's schema" },
             { "another SQLite file", rename_from(dir() / "other.db"), "is no longer the file that was attached" },
             { "a fifo", rename_from(dir() / "fifo"), "is not a regular file" },
         }) {
        std::filesystem::rename(attached, kept);
        c.swap();
        auto expected = fmt::format("the schema file {} of APP {}", attached.string(), c.says);
        EXPECT_EQ(error_number([&] { Connection::login(db.folder(), "app", "app"); }), server_error::no_privilege)
            << c.label;
        auto message = error_message([&] { Connection::login(db.folder(), "app", "app"); });
        EXPECT_NE(message.find(expected), std::string::npos) << c.label << ": " << message;
        // Everyone else works, and reaches no catalog under APP's name.
        auto scott = Connection::login(db.folder(), "scott", "tiger");
        EXPECT_EQ(rows_of(*scott, "SELECT count(*) FROM DEPT"), (Rows { { "0" } })) << c.label;
        EXPECT_EQ(error_number([&] { rows_of(*scott, "SELECT count(*) FROM APP.users"); }), server_error::no_privilege)
            << c.label;
        message = error_message([&] { rows_of(*scott, "SELECT count(*) FROM APP.users"); });
        EXPECT_NE(message.find(expected), std::string::npos) << c.label << ": " << message;
        EXPECT_EQ(rows_of(*scott, "select count(*) from all_tables where owner = 'APP'"), (Rows { { "0" } }))
            << c.label;
        EXPECT_EQ(tables()[3], std::vector<std::string> {}) << c.label << ": list shows APP's file unread";
        std::filesystem::remove(attached);
        std::filesystem::rename(kept, attached);
        EXPECT_EQ(
            rows_of(*Connection::login(db.folder(), "app", "app"), "SELECT count(*) FROM notes"), (Rows { { "0" } }))
            << c.label << ": the file attached is taken again";
    }
}

// A catalog made before attached files were identified keeps no identity for them: each such
// user is kept out until the administrator attaches the file again.
TEST_F(AttachTest, AFileAttachedWithoutAKeptIdentityIsTakenOnlyOnceAttachedAgain)
{
    sqlite3* catalog = nullptr;
    ASSERT_EQ(sqlite3_open((db.folder() / "catalog.db").c_str(), &catalog), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(catalog, "DELETE FROM attached_files", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(catalog);
    EXPECT_NE(error_message([&] { Connection::login(db.folder(), "app", "app"); }).find("attach it again"),
        std::string::npos);
    EXPECT_EQ(
        rows_of(*Connection::login(db.folder(), "scott", "tiger"), "SELECT count(*) FROM DEPT"), (Rows { { "0" } }));
    db.catalog().attach("app", dir() / "app.db");
    EXPECT_EQ(rows_of(*Connection::login(db.folder(), "app", "app"), "SELECT count(*) FROM notes"), (Rows { { "0" } }));
}

TEST_F(AttachTest, TakesAFileInsideTheFolderOnlyTheFirstTime)
{
    // A folder beside the catalog and the schemas folder: lying inside the database folder is no
    // reason for refusal by itself.
    std::filesystem::create_directories(db.folder() / "imports");
    make_sqlite_file(db.folder() / "imports" / "new.db", "CREATE TABLE t(a)");
    db.catalog().attach("mallory", db.folder() / "imports" / "new.db");
    db.add_user("eve", "eve");
    // The message shows the resolved path, so the expected text is built with canonical; the
    // temporary folder may itself be reached through a link.
    EXPECT_EQ(error_message([&] { db.catalog().attach("eve", db.folder() / "imports" / "new.db"); }),
        "Insufficient privileges: " + std::filesystem::canonical(db.folder() / "imports" / "new.db").string()
            + " is already the schema of MALLORY");
    EXPECT_EQ(rows_of(*db.connect("MALLORY"), "SELECT count(*) FROM t"), (Rows { { "0" } }));
}

TEST(DatabaseFiles, AreTheOwnersAloneWhateverTheUmask)
{
    // Mask 0 removes nothing, so modes that are too wide would show. Mask 0277 also takes write
    // from the owner: 0600 would become 0400 and 0700 would become 0500, so the right modes can't
    // come from the creation call alone.
    for (mode_t mask : { 0000, 0022, 0277 }) {
        vyn::test::TemporaryFolder dir;
        auto folder = dir.path() / "db";
        {
            ScopedUmask umask(mask);
            Catalog::create(folder, "system");
            Catalog(folder).add_user("halvo", "halvo");
            auto halvo = Connection::open_as(folder, "halvo");
            halvo->execute("CREATE TABLE T(A)", {});
            // The walk happens while halvo's connection is open, so any files SQLite keeps beside
            // an open database are checked too.
            for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
                auto expected = entry.is_directory() ? 0700 : 0600;
                EXPECT_EQ(mode_of(entry.path()), static_cast<mode_t>(expected)) << entry.path() << " umask " << mask;
            }
        }
        EXPECT_EQ(mode_of(folder), 0700u) << "umask " << mask;
        // HALVO is user 2. This makes sure the walk had a schema file to check and didn't pass on
        // the catalog alone.
        EXPECT_TRUE(std::filesystem::exists(folder / "schemas" / "2.db"));
    }
}

TEST(DatabaseFiles, AFailedInitLeavesNothingThatBlocksTheNextOne)
{
    vyn::test::TemporaryFolder dir;
    // A first run without a fault counts the calls that creating a database makes; the loop below
    // then makes each one fail in turn.
    std::uint64_t calls = 0;
    {
        FaultInjection counter;
        Catalog::create(dir.path() / "counted", "system");
        calls = counter.calls();
    }
    // With a count of 0 the loop would never run and the test would pass without checking
    // anything.
    ASSERT_GT(calls, 0u);
    auto folder = dir.path() / "db";
    for (std::uint64_t n = 1; n <= calls; ++n) {
        std::int32_t number = 0;
        {
            // The fault is limited to this block so that it can't hit the clean-up and the
            // directory listing that follow.
            FaultInjection disk_full(n, Fault::IoError);
            number = error_number([&] { Catalog::create(folder, "system"); });
        }
        // Number 0 means create coped with the failed call and finished. The folder is then
        // complete and must go before the next round.
        if (number == 0) {
            std::filesystem::remove_all(folder);
            continue;
        }
        EXPECT_EQ(number, server_error::io_error) << "call " << n;
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            left.push_back(entry.path().filename().string());
        // Only the folder from the counting run may remain: neither db itself nor a half-built
        // folder next to it.
        EXPECT_EQ(left, std::vector<std::string> { "counted" }) << "call " << n;
    }
    // Nothing is removed after the last failure, so this also shows that the path is free again;
    // the one user is SYSTEM.
    Catalog::create(folder, "system");
    EXPECT_EQ(Catalog(folder).users().size(), 1u);
}

std::vector<std::string> names_in(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// An init killed halfway (here by the kernel, at its first write past a file size limit) leaves
// its staging folder; the next init removes it and takes the place.
TEST(DatabaseFiles, AKilledInitLeavesNothingForTheNextOne)
{
    vyn::test::TemporaryFolder dir;
    auto folder = dir.path() / "db";
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        struct rlimit limit {
            1, 1
        };
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::signal(SIGXFSZ, SIG_DFL);
        Catalog::create(folder, "system");
        std::_Exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "status " << status;
    auto left = names_in(dir.path());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(left[0].starts_with(".db.")) << left[0];
    // One that a running init holds locked is its own, and so are names of other shapes.
    auto running = dir.path() / ".db.runnin";
    std::filesystem::create_directories(running);
    int lock = ::open(running.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    for (const char* other : { ".db.short", ".other.abcdef", "db.abcdef" })
        std::filesystem::create_directories(dir.path() / other);
    Catalog::create(folder, "system");
    ::close(lock);
    EXPECT_EQ(names_in(dir.path()),
        (std::vector<std::string> { ".db.runnin", ".db.short", ".other.abcdef", "db", "db.abcdef" }));
    EXPECT_EQ(Catalog(folder).users().size(), 1u);
}

TEST(DatabaseFiles, InitTakesAnEmptyFolderAndRefusesAFullOne)
{
    vyn::test::TemporaryFolder dir;
    std::filesystem::create_directories(dir.path() / "empty");
    // The trailing slash is deliberate: the filename part of such a path is empty, which matters
    // to code that splits a path into parent and name.
    Catalog::create(dir.path() / "empty/", "system");
    EXPECT_EQ(Catalog(dir.path() / "empty").users().size(), 1u);
    // The folder existed before with whatever mode the umask gave it, so init has to narrow it
    // itself.
    EXPECT_EQ(mode_of(dir.path() / "empty"), 0700u);
    EXPECT_EQ(error_number([&] { Catalog::create(dir.path() / "empty", "system"); }), server_error::database_exists);
}

}
}
