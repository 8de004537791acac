/*
 * Runs Lua code in a ScriptHost and checks what it prints, what it reports and which objects it
 * leaves alive. The session helper feeds text to run_interactive through in-memory streams and
 * returns the prompts, while results and errors go to the process's stdout and stderr, which the
 * tests capture. Direct calls to run_code cover success and failure outside a session.
 */
#include "vyn/host/ScriptHost.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <memory>

using namespace vyn;

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// What an interactive session prints for the given input.
std::string session(host::ScriptHost& host, std::string input)
{
    File in(fmemopen(input.data(), input.size(), "r"));
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&buffer, &size);
    host.run_interactive(in.get(), out);
    // open_memstream guarantees buffer and size only after a flush or close, so the stream is
    // closed before they are read. The buffer then belongs to the caller, hence the free below.
    std::fclose(out);
    std::string printed(buffer, size);
    std::free(buffer);
    return printed;
}

class ScriptHostTest : public testing::Test {
protected:
    host::ScriptHost m_host { Registry(Registry::default_file()) };
};

TEST_F(ScriptHostTest, PromptsAndPrintsWhatExpressionsGive)
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    auto printed = session(m_host,
        "1 + 1\n"
        "x = 5\n"
        "x, 'two'\n"
        "for i = 1, 2 do\n"
        "print(i)\n"
        "end\n"
        "error('oops')\n"
        "CreateObject('VynHostTest.Thing'):Fail(3001, 'no')\n"
        "x = = 1\n"
        "x\n");
    std::fflush(stdout);
    auto printed_by_lua = testing::internal::GetCapturedStdout();
    auto errors = testing::internal::GetCapturedStderr();
    // Ten input lines give ten prompts, and the end of input gives one more and a newline. The two
    // >> prompts are for the lines that continue the for loop. Failed lines do not end the
    // session, and x still prints 5 at the end.
    EXPECT_EQ(printed, "> > > > >> >> > > > > > \n");
    EXPECT_EQ(printed_by_lua, "2\n5\ttwo\n1\n2\n5\n");
    // Line numbers restart with each chunk, so an error on the seventh input line is reported as
    // stdin:1.
    EXPECT_NE(errors.find("vynhost: stdin:1: oops"), std::string::npos) << errors;
    EXPECT_NE(errors.find("vynhost: 3001: no"), std::string::npos) << errors;
    EXPECT_NE(errors.find("unexpected symbol"), std::string::npos) << errors;
}

TEST_F(ScriptHostTest, AnIncompleteChunkAtTheEndIsAnError)
{
    testing::internal::CaptureStderr();
    session(m_host, "if true then\n");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("<eof>"), std::string::npos);
}

TEST_F(ScriptHostTest, ReportsWhetherCodeRanThrough)
{
    // A leading = makes Lua use the rest of the chunk name as it stands, which gives the test:1:
    // prefix checked below.
    EXPECT_TRUE(m_host.run_code("x = 1", "=test"));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(m_host.run_code("error('stop')", "=test"));
    EXPECT_FALSE(m_host.run_code("x = = 1", "=test"));
    auto errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("vynhost: test:1: stop\nstack traceback:"), std::string::npos) << errors;
}

TEST(ScriptHost, ReleasesEveryObjectWhenItEnds)
{
    // The script leaves objects in globals, in a Child property and in reach of an event handler.
    // The count can return to this value only if ending the host releases what the script created.
    auto before = Unknown::live_objects();
    {
        host::ScriptHost host { Registry(Registry::default_file()) };
        ASSERT_TRUE(
            host.run_code("thing = CreateObject('VynHostTest.Thing') thing.Child = CreateObject('VynHostTest.Thing')\n"
                          "ctl = host.place('VynHostTest.Control') ctl:AddNode(0, 'Root')\n"
                          "host.on(ctl, 'Expand', function() kept = thing.Items end)\n"
                          "host.expand(ctl, 'Root')\n"
                          "node = host.node(ctl, '#1')\n",
                "=test"));
        EXPECT_GT(Unknown::live_objects(), before);
    }
    EXPECT_EQ(Unknown::live_objects(), before);
}

}
