#include "vyn/runtime/OwnerOnly.h"
#include "vyn/runtime/CreateObject.h"
#include "vyn/runtime/Error.h"
#include "vyn/runtime/Registry.h"
#include "vyn/test/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

namespace vyn {
namespace {

// Has to be an id other than root's, and its digits reappear in the description that the ownership
// test looks for.
constexpr uid_t kSomeoneElse = 4242;

class OwnerOnlyTest : public testing::Test {
protected:
    // The modes are set with chmod because those given at creation are narrowed by the umask,
    // which would make the starting point depend on who runs the tests.
    void SetUp() override
    {
        std::filesystem::create_directories(m_dir / "folder");
        ::chmod(m_dir.c_str(), 0755);
        ::chmod((m_dir / "folder").c_str(), 0755);
        m_file = m_dir / "folder" / "file";
        std::ofstream(m_file) << "text\n";
        ::chmod(m_file.c_str(), 0644);
    }
    // The description of the refusal, or "" when the file is accepted.
    static std::string refusal(const std::filesystem::path& file)
    {
        try {
            check_owner_only(file, "registry file");
        } catch (const Error& error) {
            // Checked here so that every refusal seen through this helper is also tested for its
            // number; any other exception type escapes and fails the test.
            EXPECT_EQ(error.number(), errc::permission_denied);
            return error.description();
        }
        return "";
    }

    test::TemporaryFolder m_folder;
    const std::filesystem::path& m_dir = m_folder.path();
    std::filesystem::path m_file;
};

// One combination of file and folder modes; both are set anew for each case, so no case inherits
// from the one before.
struct ModeCase {
    const char* what;
    mode_t file_mode;
    mode_t folder_mode;
    const char* refusal; // a part of the description, or nullptr when accepted
};

TEST_F(OwnerOnlyTest, RefusesWhatItsGroupOrOthersCanWrite)
{
    const ModeCase cases[] = {
        { "private", 0600, 0700, nullptr },
        { "readable by all", 0644, 0755, nullptr },
        { "group-writable file", 0664, 0755, "its group or others can write it (mode 0664)" },
        { "world-writable file", 0646, 0755, "its group or others can write it (mode 0646)" },
        { "group-writable folder", 0644, 0775, "its folder " },
        { "world-writable folder", 0644, 0777, "can write it (mode 0777)" },
        { "sticky world-writable folder", 0644, 01777, nullptr },
        { "sticky world-writable file", 01666, 0755, "its group or others can write it (mode 1666)" },
        { "set-group-id group-writable file", 02664, 0755, "its group or others can write it (mode 2664)" },
    };
    for (const auto& c : cases) {
        ::chmod(m_file.c_str(), c.file_mode);
        ::chmod(m_file.parent_path().c_str(), c.folder_mode);
        auto description = refusal(m_file);
        if (!c.refusal) {
            EXPECT_EQ(description, "") << c.what;
            continue;
        }
        EXPECT_NE(description.find(c.refusal), std::string::npos) << c.what << ": " << description;
        EXPECT_NE(description.find("refusing the registry file " + m_file.string()), std::string::npos) << description;
    }
}

TEST_F(OwnerOnlyTest, RefusesWhatBelongsToSomeoneElse)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a file to another user takes root";
    // The folder above the file's own is included, so the check has to climb further than one
    // level. Each path goes back to root before the next is tried, so exactly one is foreign at a
    // time.
    for (const auto& owned : { m_file, m_file.parent_path(), m_dir }) {
        ASSERT_EQ(::chown(owned.c_str(), kSomeoneElse, 0), 0);
        EXPECT_NE(refusal(m_file).find("belongs to user id 4242"), std::string::npos) << owned;
        ASSERT_EQ(::chown(owned.c_str(), 0, 0), 0);
    }
    EXPECT_EQ(refusal(m_file), "");
    // Root's own files are as safe as the user's.
    EXPECT_NO_THROW(check_owner_only(m_file, "module", kSomeoneElse));
}

TEST_F(OwnerOnlyTest, FollowsALinkToWhereTheFileReallyIs)
{
    ::chmod(m_file.parent_path().c_str(), 0777);
    // The link sits in a folder of mode 0755, so a check of the link's own surroundings alone
    // would accept it.
    auto link = m_dir / "link";
    std::filesystem::create_symlink(m_file, link);
    EXPECT_NE(refusal(link).find("its folder " + m_file.parent_path().string()), std::string::npos);
    // A file that cannot be examined is refused with permission_denied too, not accepted.
    EXPECT_NE(refusal(m_dir / "missing").find("cannot check it"), std::string::npos);
}

TEST_F(OwnerOnlyTest, RefusesWhatIsNoRegularFile)
{
    ASSERT_EQ(::mkfifo((m_dir / "fifo").c_str(), 0644), 0);
    for (const auto& file : { m_dir / "fifo", m_dir / "folder", std::filesystem::path("/dev/null") })
        EXPECT_NE(refusal(file).find("it is not a regular file"), std::string::npos) << file;
}

// The file that is read or loaded is the one that was checked, whatever a link that others
// control leads to by then.
TEST_F(OwnerOnlyTest, WhatIsReadIsWhatWasChecked)
{
    auto lax = m_dir / "lax";
    std::filesystem::create_directories(lax);
    ::chmod(lax.c_str(), 0777);
    auto planted = lax / "planted";
    std::ofstream(planted) << "planted\n";
    auto link = lax / "link";
    std::filesystem::create_symlink(m_file, link);
    OwnerOnlyFile checked(link, "registry file");
    std::filesystem::remove(link);
    std::filesystem::create_symlink(planted, link);
    EXPECT_EQ(checked.read_all(), "text\n");
    struct stat opened { };
    struct stat original { };
    ASSERT_EQ(::stat(checked.descriptor_path().c_str(), &opened), 0);
    ASSERT_EQ(::stat(m_file.c_str(), &original), 0);
    EXPECT_EQ(opened.st_ino, original.st_ino) << "the descriptor's name leads to the checked file";
    EXPECT_NE(refusal(link).find("its folder " + lax.string()), std::string::npos) << "the planted file is refused";
}

TEST_F(OwnerOnlyTest, TheRegistryRefusesAFileOthersCanWrite)
{
    Registry registry(m_file);
    // Rewriting an existing file keeps its mode 0644, so this first read is accepted; the same
    // Registry object refuses after the chmod, which shows that the check is made on reading.
    std::ofstream(m_file) << "# no records\n";
    EXPECT_TRUE(registry.records().empty());
    ::chmod(m_file.c_str(), 0666);
    try {
        (void)registry.records();
        FAIL() << "a world-writable registry was read";
    } catch (const Error& error) {
        EXPECT_EQ(error.number(), errc::permission_denied);
        EXPECT_NE(error.description().find(m_file.string()), std::string::npos) << error.description();
    }
}

TEST_F(OwnerOnlyTest, ARegistryMadeUnderALaxUmaskIsStillAccepted)
{
    // With no umask, default creation modes would be 0777 for folders and 0666 for files. The
    // umask belongs to the whole process, so it is put back straight after the write.
    auto previous = ::umask(0);
    Registry registry(m_dir / "new" / "folders" / "registry");
    ClassRecord record { *Guid::parse("{00000001-0000-0000-0000-000000000000}"), "Test.One", "/lib/one.so", "Lib",
        false };
    registry.add(std::span(&record, 1));
    ::umask(previous);
    EXPECT_EQ(registry.find_progid("Test.One"), record);
    struct stat status { };
    ASSERT_EQ(::stat(registry.file().c_str(), &status), 0);
    // The mask drops the file type bits that st_mode also holds.
    EXPECT_EQ(status.st_mode & 0777, 0644u);
    ASSERT_EQ(::stat((m_dir / "new").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0755u);
}

TEST_F(OwnerOnlyTest, CreateObjectRefusesAModuleOthersCanWrite)
{
    constexpr std::string_view kControl = "VynTreeControl.VynTreeView";
    auto registered = Registry(Registry::default_file()).find_progid(kControl);
    ASSERT_TRUE(registered) << "the build registers the control into VYN_REGISTRY";
    auto record = *registered;
    record.module = m_dir / "folder" / "copy.so";
    // A real module is copied, so that its mode is the only thing wrong with it.
    std::filesystem::copy_file(registered->module, record.module);
    ::chmod(record.module.c_str(), 0775);
    Registry registry(m_dir / "registry");
    registry.add(std::span(&record, 1));
    try {
        create_object(registry, kControl);
        FAIL() << "a group-writable module was loaded";
    } catch (const Error& error) {
        EXPECT_EQ(error.number(), errc::permission_denied);
        // The wording tells a refused module from a refused registry file, which raises the same
        // number.
        EXPECT_NE(error.description().find("refusing the module " + record.module.string()), std::string::npos)
            << error.description();
    }
}

}
}
