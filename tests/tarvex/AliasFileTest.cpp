/*
 * Checks how AliasFile turns "name = location" lines into lookups, and how it finds its default
 * file. Most tests parse text held in memory, passing a second argument that error messages use as
 * the file's name; the load tests use a temporary folder. Lookups come in two forms: find reports
 * an absent name as nullopt, while resolve throws.
 */
#include "tarvex/engine/AliasFile.h"
#include "TestDatabase.h"
#include "tarvex/ServerErrors.h"

#include <cstdlib>
#include <fstream>
#include <vector>

namespace tarvex::engine {
namespace {

using test::error_message;
using test::error_number;

TEST(AliasFile, FindsNamesWithoutRegardToCase)
{
    // The text mixes a comment, a blank line, spaces around name and location, no spaces at all,
    // and a CRLF ending; none of these may end up in a name or location.
    auto file = AliasFile::parse("# sample databases\n\n  tvxd = /data/tvxd  \nOther=relative/db\r\n", "aliases");
    EXPECT_EQ(file.find("TVXD"), "/data/tvxd");
    EXPECT_EQ(file.find("other"), "relative/db");
    EXPECT_EQ(file.find("missing"), std::nullopt);
    // Names keep their spelling and file order even though lookups ignore case.
    EXPECT_EQ(file.names(), (std::vector<std::string> { "tvxd", "Other" }));
    EXPECT_EQ(error_number([&] { file.resolve("missing"); }), server_error::unknown_alias);
    EXPECT_EQ(error_message([&] { file.resolve("missing"); }), "Unknown database alias: \"missing\" is not in aliases");
}

TEST(AliasFile, SkipsAByteOrderMark)
{
    // If the mark stayed in the text it would become part of the first name, and looking up "tvxd"
    // would find nothing.
    auto file = AliasFile::parse("\xEF\xBB\xBFtvxd = /data/tvxd\n", "aliases");
    EXPECT_EQ(file.find("tvxd"), "/data/tvxd");
    // With the mark skipped, the name before "=" is empty and the line is refused. Left in, its
    // three bytes would pass as a name.
    EXPECT_EQ(error_number([] { AliasFile::parse("\xEF\xBB\xBF= /data\n", "f"); }), server_error::alias_file_malformed);
}

TEST(AliasFile, RefusesALineWithoutNameOrLocation)
{
    // No equals sign, no name, and no location; the last one has its bad line after a good comment
    // line.
    for (const char* text : { "tvxd /data\n", "= /data\n", "# ok\ntvxd =\n" }) {
        auto message = error_message([&] { AliasFile::parse(text, "f"); });
        EXPECT_TRUE(message.starts_with("Malformed database alias file: f line ")) << message;
        EXPECT_EQ(error_number([&] { AliasFile::parse(text, "f"); }), server_error::alias_file_malformed);
    }
}

TEST(AliasFile, SaysWhenTheFileIsMissing)
{
    vyn::test::TemporaryFolder dir;
    EXPECT_EQ(error_number([&] { AliasFile::load(dir.path() / "none"); }), server_error::alias_file_missing);
    // A folder gives the same error number as a missing file but its own text, which tells the
    // user to name the file itself.
    auto message = error_message([&] { AliasFile::load(dir.path()); });
    EXPECT_EQ(message,
        "Database alias file not found: " + dir.path().string() + " is a folder (name the file itself in TVX_ALIASES)");
    EXPECT_EQ(error_number([&] { AliasFile::load(dir.path()); }), server_error::alias_file_missing);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before load reads it.
    std::ofstream(dir.path() / "aliases") << "db = here\n";
    EXPECT_EQ(AliasFile::load(dir.path() / "aliases").resolve("DB"), "here");
}

TEST(AliasFile, DefaultFileFollowsTheEnvironment)
{
    // The scopes go from the strongest setting to the weakest: TVX_ALIASES, then XDG_CONFIG_HOME,
    // then HOME. HOME stays set throughout, so the first two results also show that it is passed
    // over.
    test::ScopedEnv home("HOME", "/home/someone");
    {
        test::ScopedEnv aliases("TVX_ALIASES", "/tmp/x/aliases");
        EXPECT_EQ(AliasFile::default_file(), "/tmp/x/aliases");
    }
    // Clearing the variable keeps a value from the shell that runs the tests from deciding the
    // next two results.
    test::ScopedEnv aliases("TVX_ALIASES", nullptr);
    {
        test::ScopedEnv config("XDG_CONFIG_HOME", "/tmp/config");
        EXPECT_EQ(AliasFile::default_file(), "/tmp/config/tarvex/aliases");
    }
    test::ScopedEnv config("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ(AliasFile::default_file(), "/home/someone/.config/tarvex/aliases");
}

}
}
