#include "vyn/runtime/Registry.h"
#include "vyn/runtime/Error.h"
#include "vyn/test/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

namespace vyn {
namespace {

class RegistryTest : public testing::Test {
protected:
    static ClassRecord record(int n)
    {
        auto text = fmt_guid(n);
        return ClassRecord { *Guid::parse(text), "Test.Class" + std::to_string(n),
            "/lib/mod" + std::to_string(n) + ".so", "TestLib", n % 2 == 0 };
    }
    static std::string fmt_guid(int n)
    {
        char text[39];
        std::snprintf(text, sizeof text, "{%08x-0000-0000-0000-000000000000}", n);
        return text;
    }

    test::TemporaryFolder m_folder;
    const std::filesystem::path& m_dir = m_folder.path();
};

TEST_F(RegistryTest, AddsReplacesAndRemoves)
{
    Registry registry(m_dir / "sub" / "registry");
    EXPECT_TRUE(registry.records().empty());
    std::array added { record(1), record(2) };
    registry.add(added);
    EXPECT_EQ(registry.find_progid("test.class1"), record(1));
    EXPECT_TRUE(registry.find_clsid(record(2).clsid)->control);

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

TEST_F(RegistryTest, MalformedLineNamesItsPlace)
{
    auto file = m_dir / "registry";
    std::ofstream(file) << "# comment\n{00000001-0000-0000-0000-000000000000}\tOnly.Three\tfields\n";
    try {
        (void)Registry(file).records();
        FAIL();
    } catch (const Error& error) {
        EXPECT_NE(error.description().find("registry:2"), std::string::npos) << error.description();
    }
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
        if (pid == 0) {
            for (int i = 0; i < kEach; ++i) {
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
    EXPECT_EQ(Registry(file).records().size(), std::size_t { kWriters * kEach });
}

}
}
