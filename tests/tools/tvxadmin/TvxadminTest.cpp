// tvxadmin as a user runs it: arguments, standard input, output, exit status.
#include "vyn/test/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A status of -1 stands for a run that did not end in a normal exit. The two streams are kept
// apart, so a test can tell printed rows from messages.
struct Result {
    int status = -1;
    std::string out;
    std::string err;
};

// Binary mode leaves the line ends as they were written, which the exact comparisons of output
// need. A file that cannot be opened gives an empty string, not an error.
std::string read_file(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Inside single quotes the shell interprets nothing, so only the single quote itself needs care:
// it closes the quotes, adds an escaped quote and opens them again. IT'S becomes 'IT'\''S', and an
// empty word becomes '', which still counts as an argument.
std::string shell_quoted(const std::string& word)
{
    std::string quoted = "'";
    for (char c : word)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

class TvxadminTest : public testing::Test {
protected:
    // Passes the three streams through files in the test's folder. Each run overwrites them, so
    // the Result holds the text itself and stays valid after the next run.
    Result run(const std::vector<std::string>& args, const std::string& input = {}) const
    {
        // The temporary stream is closed at the end of this statement, so the input is complete
        // before the shell opens the file. Without input the file is empty and the program meets
        // the end of input at once.
        std::ofstream(dir / "in") << input;
        std::string command = shell_quoted(TVXADMIN);
        for (const auto& arg : args)
            command += " " + shell_quoted(arg);
        command += " <" + shell_quoted((dir / "in").string()) + " >" + shell_quoted((dir / "out").string()) + " 2>"
            + shell_quoted((dir / "err").string());
        // system() returns a wait status, not the exit code, so the code has to be unpacked.
        // Anything but a normal exit becomes -1, which no test expects.
        int raw = std::system(command.c_str());
        return { WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_file(dir / "out"), read_file(dir / "err") };
    }
    // Takes the arguments by value because it puts the database option in front: { "list" } is run
    // as -d, the path of db, list.
    Result admin(std::vector<std::string> args, const std::string& input = {}) const
    {
        args.insert(args.begin(), { "-d", db });
        return run(args, input);
    }
    // ASSERT_EQ needs a function returning void. A failure leaves only this function and is
    // recorded for the test that called it.
    void init() const { ASSERT_EQ(run({ "init", db }, "manager\n").status, 0); }

    // The order of these members matters: dir refers to the path held by folder, and db is built
    // from dir.
    vyn::test::TemporaryFolder folder;
    const std::filesystem::path& dir = folder.path();
    std::string db = (dir / "db").string();
};

TEST_F(TvxadminTest, BadUsageExitsWithTwo)
{
    for (const auto& args :
        std::vector<std::vector<std::string>> { {}, { "init" }, { "list" }, { "-d", "x" }, { "-d", "x", "frobnicate" },
            { "-d", "x", "add-user" }, { "-d", "x", "grant", "DBA" }, { "-d", "x", "run", "A", "B", "C" } }) {
        auto result = run(args);
        EXPECT_EQ(result.status, 2) << testing::PrintToString(args);
        EXPECT_NE(result.err.find("usage: tvxadmin"), std::string::npos);
    }
    EXPECT_EQ(run({ "--help" }).status, 0);
    auto version = run({ "--version" });
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(version.out.starts_with("tvxadmin ")) << version.out;
}

// The error's text names the folder once, after what is wrong.
TEST_F(TvxadminTest, AFolderWithoutADatabaseIsNamedOnce)
{
    auto result = run({ "-d", db, "list" });
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err.find("No Tarvex database at"), result.err.rfind("No Tarvex database at")) << result.err;
    EXPECT_NE(result.err.find(db), std::string::npos) << result.err;
}

TEST_F(TvxadminTest, ReadsPasswordsOnlyFromStandardInput)
{
    // This failed attempt has to leave the path usable, because the init() right after it creates
    // the database in the same place.
    EXPECT_EQ(run({ "init", db }).status, 1) << "no password on standard input";
    init();
    auto added = admin({ "add-user", "halvo" }, "se/cret\n");
    EXPECT_EQ(added.status, 0) << added.err;
    EXPECT_EQ(added.out.find("se/cret"), std::string::npos);
    // A lone line end is a password line with nothing in it, a different case from the input
    // without a line above.
    EXPECT_EQ(admin({ "passwd", "HALVO" }, "\n").status, 1) << "an empty password is refused";
    auto refused = admin({ "add-user", "a/b" }, "pw\n");
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("may not contain \"/\""), std::string::npos) << refused.err;
    // A password is supplied this time, so the refusal can only come from the folder that the
    // first init filled.
    EXPECT_EQ(run({ "init", db }, "again\n").status, 1) << "the folder is not empty";
}

TEST_F(TvxadminTest, RunsScriptsAsOneTransactionAndPrintsRows)
{
    init();
    ASSERT_EQ(admin({ "add-user", "halvo" }, "halvo\n").status, 0);
    auto created = admin({ "run", "halvo" },
        "CREATE TABLE ORDERS(ORDER_ID INTEGER PRIMARY KEY, NOTE TEXT);\n"
        "INSERT INTO ORDERS VALUES (1, 'a'), (2, NULL);\nSELECT * FROM ORDERS;\n");
    EXPECT_EQ(created.status, 0) << created.err;
    // CREATE and INSERT print nothing. Columns are separated by a tab and NULL is an empty field,
    // so the second row is "2", a tab and the line end.
    EXPECT_EQ(created.out, "1\ta\n2\t\n");
    // The first INSERT is valid by itself. It has to be undone when the second one fails, which
    // the count of 2 instead of 3 shows below.
    auto failed = admin({ "run", "HALVO" }, "INSERT INTO ORDERS VALUES (3, 'b'); INSERT INTO NOWHERE VALUES (1);");
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(failed.err.find("no such table: NOWHERE"), std::string::npos) << failed.err;
    // Here the script comes from a file named as the third argument instead of standard input, and
    // SYSTEM reaches the table through its owner's name.
    std::ofstream(dir / "count.sql") << "SELECT count(*) FROM HALVO.ORDERS";
    EXPECT_EQ(admin({ "run", "system", (dir / "count.sql").string() }).out, "2\n");
    EXPECT_EQ(admin({ "run", "nobody" }, "SELECT 1").status, 1);
}

TEST_F(TvxadminTest, ManagesUsersRolesPackagesAndAttachedFiles)
{
    init();
    ASSERT_EQ(admin({ "add-user", "halvo" }, "halvo\n").status, 0);
    ASSERT_EQ(admin({ "add-user", "app" }, "app\n").status, 0);
    ASSERT_EQ(admin({ "grant", "dba", "halvo" }).status, 0);
    std::ofstream(dir / "p.pks") << "PACKAGE PAYROLL IS\n  PROCEDURE LIST_STAFF;\nEND;\n";
    ASSERT_EQ(admin({ "load-package", "halvo", (dir / "p.pks").string() }).status, 0);
    // The procedure has no name on the second line, and the message counts lines from 1. After
    // this failed load the listing below still shows PAYROLL once.
    std::ofstream(dir / "bad.pks") << "PACKAGE PAYROLL IS\n  PROCEDURE;\nEND;\n";
    auto bad = admin({ "load-package", "halvo", (dir / "bad.pks").string() });
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find("line 2: expected the subprogram name"), std::string::npos) << bad.err;

    sqlite3* raw = nullptr;
    // The file is made with SQLite directly, so attach meets a database that tvxadmin did not
    // create.
    ASSERT_EQ(sqlite3_open((dir / "app.db").c_str(), &raw), SQLITE_OK);
    sqlite3_exec(raw, "create table notes(id integer primary key, body text)", nullptr, nullptr, nullptr);
    sqlite3_close(raw);
    ASSERT_EQ(admin({ "attach", "app", (dir / "app.db").string() }).status, 0);
    auto catalog = admin({ "attach", "halvo", db + "/catalog.db" });
    EXPECT_EQ(catalog.status, 1);
    EXPECT_NE(catalog.err.find("catalog.db is a file of the database itself"), std::string::npos) << catalog.err;

    // Users are listed by id in the order they were added, in upper case even when given in lower
    // case. The roles part is left out for a user without roles, and the attached table keeps its
    // own lower-case name.
    EXPECT_EQ(admin({ "list" }).out,
        "SYSTEM (id 1) roles: DBA\nHALVO (id 2) roles: DBA\n  package PAYROLL\nAPP (id 3)\n  table notes\n");
    ASSERT_EQ(admin({ "revoke", "DBA", "HALVO" }).status, 0);
    // The role is already gone, so revoking it again is an error and not a silent success.
    EXPECT_EQ(admin({ "revoke", "DBA", "HALVO" }).status, 1);
    ASSERT_EQ(admin({ "drop-user", "app" }).status, 0);
    EXPECT_TRUE(std::filesystem::exists(dir / "app.db")) << "an attached file stays where it is";
    EXPECT_EQ(admin({ "list" }).out, "SYSTEM (id 1) roles: DBA\nHALVO (id 2)\n  package PAYROLL\n");
}

TEST_F(TvxadminTest, AttachWarnsOfTablesTheServerCannotDescribe)
{
    init();
    ASSERT_EQ(admin({ "add-user", "zip" }, "zip\n").status, 0);
    sqlite3* raw = nullptr;
    // The schema row is inserted by hand because CREATE VIRTUAL TABLE would need the module
    // itself. SQLite accepts such an insert only while writable_schema is on, and the doubled
    // quotes put 'data.zip' into the stored statement.
    ASSERT_EQ(sqlite3_open((dir / "zip.db").c_str(), &raw), SQLITE_OK);
    // What a program with the zipfile module leaves in the schema.
    ASSERT_EQ(sqlite3_exec(raw,
                  "create table kept(id integer primary key); pragma writable_schema = on;"
                  "insert into sqlite_schema values ('table', 'archive', 'archive', 0,"
                  " 'CREATE VIRTUAL TABLE archive USING zipfile(''data.zip'')')",
                  nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(raw);
    auto attached = admin({ "attach", "zip", (dir / "zip.db").string() });
    EXPECT_EQ(attached.status, 0);
    EXPECT_NE(attached.err.find("warning: the table archive (SQL error: no such module: zipfile) cannot be described"),
        std::string::npos)
        << attached.err;
    // A table that can be described must not turn up in the warnings.
    EXPECT_EQ(attached.err.find("kept"), std::string::npos) << attached.err;
}

TEST(SampleDatabase, HoldsTheDocumentedUsersAndObjects)
{
    std::string command = shell_quoted(TVXADMIN) + " -d " + shell_quoted(TVXD) + " list";
    std::string out;
    // popen also goes through a shell, hence the quoting of both paths, and it hands back standard
    // output alone.
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[256];
    // fgets delivers at most 255 characters at a time. Appending the pieces restores a longer
    // line.
    while (std::fgets(buffer, sizeof buffer, pipe))
        out += buffer;
    // pclose waits for the program and returns its wait status, which is 0 just for a normal exit
    // with code 0.
    EXPECT_EQ(pclose(pipe), 0);
    EXPECT_EQ(out,
        "SYSTEM (id 1) roles: DBA\n"
        "HALVO (id 2)\n  table ORDERS\n  table CUSTOMERS\n  package PAYROLL\n"
        "SCOTT (id 3)\n  table DEPT\n  table ORDERS\n  table ORDER_LINES\n  package HR_UTIL\n"
        "O'HARA (id 4)\n  table IT'S\n");
}

}
