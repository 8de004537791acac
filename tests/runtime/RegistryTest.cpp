#include "vyn/runtime/Registry.h"
#include "vyn/runtime/Error.h"
#include "vyn/test/Environment.h"
#include "vyn/test/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

namespace vyn {
namespace {

class RegistryTest : public testing::Test {
protected:
    // Everything follows from n, so tests can rebuild a record to compare with: 2 gives a clsid
    // starting 00000002, Test.Class2, /lib/mod2.so and, being even, a control.
    static ClassRecord record(int n)
    {
        auto text = fmt_guid(n);
        return ClassRecord { *Guid::parse(text), "Test.Class" + std::to_string(n),
            "/lib/mod" + std::to_string(n) + ".so", "TestLib", n % 2 == 0 };
    }
    static std::string fmt_guid(int n)
    {
        // A braced GUID takes 38 characters (32 digits, 4 hyphens, 2 braces), plus the terminating
        // null.
        char text[39];
        std::snprintf(text, sizeof text, "{%08x-0000-0000-0000-000000000000}", n);
        return text;
    }

    // Lays down the five fields by hand, so it can also fill a file that the Registry under test
    // treats as read-only.
    static void write(const std::filesystem::path& file, const std::vector<ClassRecord>& records)
    {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream out(file);
        for (const auto& r : records)
            out << r.clsid.to_string() << '\t' << r.progid << '\t' << r.module.string() << '\t' << r.type_library
                << '\t' << (r.control ? "control" : "class") << '\n';
    }
    static std::string contents(const std::filesystem::path& file)
    {
        std::ostringstream text;
        text << std::ifstream(file).rdbuf();
        return text.str();
    }

    test::TemporaryFolder m_folder;
    const std::filesystem::path& m_dir = m_folder.path();
};

TEST_F(RegistryTest, AddsReplacesAndRemoves)
{
    // Neither the folder nor the file exists yet: reading gives no records, and the first add
    // creates both.
    Registry registry(m_dir / "sub" / "registry");
    EXPECT_TRUE(registry.records().empty());
    std::array added { record(1), record(2) };
    registry.add(added);
    EXPECT_EQ(registry.find_progid("test.class1"), record(1));
    EXPECT_TRUE(registry.find_clsid(record(2).clsid)->control);

    // Same clsid with another module, so the add replaces the record and the count stays at 2.
    auto moved = record(1);
    moved.module = "/elsewhere.so";
    registry.add(std::span(&moved, 1));
    EXPECT_EQ(registry.records().size(), 2u);
    EXPECT_EQ(registry.find_progid("Test.Class1")->module, "/elsewhere.so");

    std::array removed { record(1).clsid };
    registry.remove(removed);
    EXPECT_FALSE(registry.find_progid("Test.Class1"));
    EXPECT_TRUE(registry.find_progid("Test.Class2"));
}

TEST_F(RegistryTest, ReadOnlyFilesCountOnlyWhereTheWritableOneIsSilent)
{
    auto user = m_dir / "user" / "registry";
    auto system = m_dir / "system" / "registry";
    auto mine = record(1);
    mine.module = "/user/mod1.so";
    // Has the clsid of record 4 but the ProgID of record 2, so that adding record 2 later clashes
    // by ProgID alone.
    auto renamed = record(4);
    renamed.progid = "Test.Class2";
    write(user, { mine });
    write(system, { record(1), renamed, record(3) });
    auto system_text = contents(system);

    Registry registry(user, { system });
    EXPECT_EQ(registry.find_progid("Test.Class1")->module, "/user/mod1.so");
    EXPECT_EQ(registry.find_clsid(record(1).clsid)->module, "/user/mod1.so");
    EXPECT_EQ(registry.find_progid("Test.Class2"), renamed);
    // Record 1 is in both files and counts once: the user's record 1, the renamed record 4 and
    // record 3 make three.
    EXPECT_EQ(registry.records().size(), 3u);

    std::array added { record(2), record(3) };
    registry.add(added);
    // The user's file now has this ProgID, so it hides the system's record although their clsids
    // differ.
    EXPECT_EQ(registry.find_progid("Test.Class2"), record(2));
    std::array removed { record(3).clsid };
    registry.remove(removed);
    EXPECT_EQ(registry.find_progid("Test.Class3"), record(3)) << "the system's record shows again";
    EXPECT_EQ(contents(system), system_text);
}

TEST_F(RegistryTest, RelativeModulePathsAreTakenFromTheirOwnFile)
{
    auto system = m_dir / "etc" / "xdg" / "vyntree" / "registry";
    auto relative = record(1);
    // Three steps up from the registry's folder, past vyntree, xdg and etc, lead to m_dir, and the
    // rest leads down to the module.
    relative.module = "../../../usr/lib/vyntree/mod1.so";
    write(system, { relative });

    EXPECT_EQ(Registry(m_dir / "none", { system }).find_progid("Test.Class1")->module,
        m_dir / "usr" / "lib" / "vyntree" / "mod1.so");
    // A change to the file itself keeps the path as written, so the tree can still move.
    Registry(system).add(std::array { record(2) });
    // The tabs on both sides make sure that the whole field is unchanged.
    EXPECT_NE(contents(system).find("\t../../../usr/lib/vyntree/mod1.so\t"), std::string::npos) << contents(system);
}

TEST_F(RegistryTest, StandardRegistryFollowsTheEnvironment)
{
    const std::filesystem::path installed = std::filesystem::path(VYN_SYSTEM_CONFIG_DIR) / "vyntree/registry";
    const std::filesystem::path xdg_default = "/etc/xdg/vyntree/registry";
    // The installation's own folder is listed once, where it first appears.
    const auto unset_dirs
        = installed == xdg_default ? std::vector { xdg_default } : std::vector { xdg_default, installed };
    // An absent optional leaves the variable unset, while an empty string sets it to nothing.
    struct Case {
        std::optional<std::string> vyn_registry;
        std::optional<std::string> config_dirs;
        std::filesystem::path file;
        std::vector<std::filesystem::path> read_only;
    };
    // An explicit VYN_REGISTRY leaves no read-only files, even with XDG_CONFIG_DIRS set. An empty
    // one counts as unset. In the second case the relative and the empty folder are dropped and
    // the installation's folder is added last; in the fourth that folder is already listed, so it
    // appears once.
    const Case cases[] = {
        { "/tests/registry", "/sys1", "/tests/registry", {} },
        { "", "/sys1:relative::/sys2/", "/home/cfg/vyntree/registry",
            { "/sys1/vyntree/registry", "/sys2/vyntree/registry", installed } },
        { std::nullopt, std::nullopt, "/home/cfg/vyntree/registry", unset_dirs },
        { std::nullopt, VYN_SYSTEM_CONFIG_DIR, "/home/cfg/vyntree/registry", { installed } },
    };
    test::ScopedEnv home("XDG_CONFIG_HOME", "/home/cfg");
    for (const auto& c : cases) {
        test::ScopedEnv registry_env("VYN_REGISTRY", c.vyn_registry ? c.vyn_registry->c_str() : nullptr);
        test::ScopedEnv dirs_env("XDG_CONFIG_DIRS", c.config_dirs ? c.config_dirs->c_str() : nullptr);
        auto registry = Registry::standard();
        EXPECT_EQ(registry.file(), c.file) << c.config_dirs.value_or("(unset)");
        // Normalised so that different spellings of one path compare equal.
        std::vector<std::filesystem::path> normal;
        for (const auto& file : registry.read_only_files())
            normal.push_back(file.lexically_normal());
        EXPECT_EQ(normal, c.read_only) << c.config_dirs.value_or("(unset)");
    }
}

TEST_F(RegistryTest, MalformedLineNamesItsPlace)
{
    auto file = m_dir / "registry";
    const std::string guid = "{00000001-0000-0000-0000-000000000000}";
    for (const auto& line : {
             guid + "\tOnly.Three\tfields",
             guid + "\tSix.Fields\t/lib/m.so\tLib\tclass\textra",
             guid + "\tFour.Fields\t/lib/m.so\tLib",
             guid + "\tBad.Kind\t/lib/m.so\tLib\tcontrols",
             std::string("{not-a-guid}") + "\tBad.Guid\t/lib/m.so\tLib\tclass",
         }) {
        std::ofstream(file) << "# comment\n" << line << "\n";
        try {
            (void)Registry(file).records();
            ADD_FAILURE() << "accepted: " << line;
        } catch (const Error& error) {
            EXPECT_EQ(error.number(), errc::invalid_argument) << line;
            EXPECT_NE(error.description().find("registry:2: malformed registry record"), std::string::npos)
                << error.description();
        }
    }
}

TEST_F(RegistryTest, RegisteringAProgIdAgainWithANewClassIdReplacesItsRecord)
{
    Registry registry(m_dir / "registry");
    std::array first { record(1), record(2) };
    registry.add(first);
    auto again = record(3);
    again.progid = "TEST.CLASS1";
    registry.add(std::span(&again, 1));
    EXPECT_EQ(registry.records(), (std::vector { record(2), again }));
    EXPECT_FALSE(registry.find_clsid(record(1).clsid));
    EXPECT_EQ(registry.find_progid("Test.Class1"), again);
}

TEST_F(RegistryTest, ParallelRegistrationsLoseNothing)
{
    constexpr int kWriters = 8;
    constexpr int kEach = 10;
    auto file = m_dir / "registry";
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // The child leaves through _exit, so it neither carries on with the test nor runs the
        // fixture's cleanup, which belongs to the parent.
        if (pid == 0) {
            for (int i = 0; i < kEach; ++i) {
                // Numbers never overlap: writer 0 takes 1 to 10 and writer 7 takes 71 to 80.
                auto one = record(w * kEach + i + 1);
                Registry(file).add(std::span(&one, 1));
            }
            ::_exit(0);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // Had one writer overwritten another's addition, fewer than 80 records would be left.
    EXPECT_EQ(Registry(file).records().size(), std::size_t { kWriters * kEach });
}

}
}
