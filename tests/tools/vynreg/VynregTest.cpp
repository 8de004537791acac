// vynreg as a user runs it: arguments, exit status, and what it leaves in the registry.
#include "vyn/runtime/Registry.h"
#include "vyn/test/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vyn {
namespace {

struct Result {
    int status = -1;
    std::string err;
};

std::string shell_quoted(const std::string& word)
{
    std::string quoted = "'";
    for (char c : word)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

class VynregTest : public testing::Test {
protected:
    Result run(const std::vector<std::string>& args) const
    {
        std::string command = shell_quoted(VYNREG);
        for (const auto& arg : args)
            command += " " + shell_quoted(arg);
        command += " </dev/null >/dev/null 2>" + shell_quoted((dir / "err").string());
        int raw = std::system(command.c_str());
        std::ostringstream err;
        err << std::ifstream(dir / "err").rdbuf();
        return { WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, err.str() };
    }

    test::TemporaryFolder folder;
    const std::filesystem::path& dir = folder.path();
    std::string registry = (dir / "registry").string();
};

TEST_F(VynregTest, BadUsageExitsWithTwoAndRegistersNothing)
{
    for (const auto& args : std::vector<std::vector<std::string>> { {}, { "--registry", registry },
             { "--registry", registry, "--frobnicate", MODULE }, { "--registry", registry, MODULE, MODULE },
             { "--registry", registry, "-u", "--module-path", "/lib/x.so", MODULE },
             { "--registry", registry, "--module-path" } }) {
        auto result = run(args);
        EXPECT_EQ(result.status, 2) << testing::PrintToString(args);
        EXPECT_NE(result.err.find("usage: vynreg"), std::string::npos) << result.err;
        EXPECT_FALSE(std::filesystem::exists(registry)) << testing::PrintToString(args);
    }
}

TEST_F(VynregTest, RegistersAndUnregistersAModuleAndFailsOnAMissingOne)
{
    auto missing = run({ "--registry", registry, (dir / "missing.so").string() });
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("vynreg: cannot load"), std::string::npos) << missing.err;
    ASSERT_EQ(run({ "--registry", registry, MODULE }).status, 0);
    auto record = Registry(registry).find_progid("VynTreeControl.VynTreeView");
    ASSERT_TRUE(record);
    EXPECT_EQ(std::filesystem::canonical(record->module), std::filesystem::canonical(MODULE));
    ASSERT_EQ(run({ "--registry", registry, "-u", MODULE }).status, 0);
    EXPECT_FALSE(Registry(registry).find_progid("VynTreeControl.VynTreeView"));
}

}
}
