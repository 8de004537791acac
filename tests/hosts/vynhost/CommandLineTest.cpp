#include "vyn/host/CommandLine.h"

#include <gtest/gtest.h>

using vyn::host::CommandLine;
using vyn::host::parse_command_line;

namespace {

struct Case {
    std::vector<const char*> argv;
    std::optional<std::string> registry;
    std::vector<std::string> code;
    std::optional<std::string> typelib;
    std::optional<std::string> script;
    // Position of the script in argv, or the argument count when there is none: after --registry
    // r.txt -e a -e b the script is argv[7], while -e a alone gives 3.
    int script_index;
};

class CommandLineTest : public testing::TestWithParam<Case> { };

TEST_P(CommandLineTest, Parses)
{
    const auto& c = GetParam();
    auto line = parse_command_line(c.argv);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->registry, c.registry);
    EXPECT_EQ(line->code, c.code);
    EXPECT_EQ(line->typelib, c.typelib);
    EXPECT_EQ(line->script, c.script);
    EXPECT_EQ(line->script_index, c.script_index);
}

// Parsing stops at the script name, so a later -e is left to the script, and -- allows a script
// that is itself called -e.
INSTANTIATE_TEST_SUITE_P(Lines, CommandLineTest,
    testing::Values(Case { { "vynhost" }, {}, {}, {}, {}, 1 },
        Case { { "vynhost", "s.lua", "-e", "x" }, {}, {}, {}, "s.lua", 1 },
        Case { { "vynhost", "--registry", "r.txt", "-e", "a", "-e", "b", "s.lua", "1" }, "r.txt", { "a", "b" }, {},
            "s.lua", 7 },
        Case { { "vynhost", "-e", "a" }, {}, { "a" }, {}, {}, 3 }, Case { { "vynhost", "-", "x" }, {}, {}, {}, "-", 1 },
        Case { { "vynhost", "--", "-e" }, {}, {}, {}, "-e", 2 },
        Case { { "vynhost", "--typelib", "A.B" }, {}, {}, "A.B", {}, 3 }));

TEST(CommandLine, RefusesBadUsage)
{
    struct Bad {
        std::vector<const char*> argv;
        const char* problem;
    };
    const Bad bad[] = {
        { { "vynhost", "-x" }, "unknown option -x" },
        { { "vynhost", "--bogus", "value" }, "unknown option --bogus" },
        { { "vynhost", "-e" }, "-e needs a value" },
        { { "vynhost", "--registry" }, "--registry needs a value" },
        { { "vynhost", "--typelib", "A.B", "s.lua" }, "--typelib takes neither a script nor -e" },
        { { "vynhost", "--typelib", "A.B", "-e", "x" }, "--typelib takes neither a script nor -e" },
        { { "vynhost", "--typelib", "A.B", "--typelib", "C.D" }, "--typelib is given twice" },
    };
    for (const auto& [argv, expected] : bad) {
        std::string problem;
        EXPECT_FALSE(parse_command_line(argv, &problem)) << argv[1];
        EXPECT_EQ(problem, expected);
    }
}

}
