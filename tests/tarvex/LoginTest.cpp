#include "TestDatabase.h"
#include "tarvex/ServerErrors.h"
#include "tarvex/engine/Names.h"

#include <fstream>

namespace tarvex::engine {
namespace {

using test::error_message;
using test::error_number;

class LoginTest : public testing::Test {
protected:
    void SetUp() override { db.add_user("halvo", "sec/ret"); }
    test::TestDatabase db;
};

TEST_F(LoginTest, MatchesTheUserInAnyCaseAndThePasswordExactly)
{
    auto connection = Connection::login(db.folder(), "HaLvO", "sec/ret");
    EXPECT_EQ(connection->user(), "HALVO");
    EXPECT_FALSE(connection->is_dba());
    EXPECT_TRUE(Connection::login(db.folder(), "system", test::kSystemPassword)->is_dba());
}

TEST_F(LoginTest, RefusesWithOneMessageThatSaysNotWhichWasWrong)
{
    const std::string expected = "Login failed: the user name or the password is wrong";
    for (auto [user, password] : { std::pair { "HALVO", "SEC/RET" }, std::pair { "HALVO", "sec" },
             std::pair { "HALVO", "" }, std::pair { "NOBODY", "sec/ret" }, std::pair { "", "x" } }) {
        EXPECT_EQ(error_number([&] { Connection::login(db.folder(), user, password); }), server_error::login_failed);
        EXPECT_EQ(error_message([&] { Connection::login(db.folder(), user, password); }), expected);
    }
}

TEST_F(LoginTest, ComparesEveryByteOfALongPassword)
{
    db.add_user("longer", "abcdefgh-ijkl");
    EXPECT_EQ(error_number([&] { Connection::login(db.folder(), "longer", "abcdefgh-ijkl"); }), 0);
    for (const char* wrong : { "abcdefgh", "abcdefgh-ijkX", "abcdefgh-ijkl-", "abcdefgX-ijkl" })
        EXPECT_EQ(error_number([&] { Connection::login(db.folder(), "longer", wrong); }), server_error::login_failed)
            << wrong;
}

TEST_F(LoginTest, StoresOnlyASlowSaltedHash)
{
    db.add_user("twin", "sec/ret");
    std::ifstream in(db.folder() / "catalog.db", std::ios::binary);
    std::string bytes { std::istreambuf_iterator<char>(in), {} };
    EXPECT_EQ(bytes.find("sec/ret"), std::string::npos);
    auto first = bytes.find("$argon2id$");
    ASSERT_NE(first, std::string::npos);
    auto second = bytes.find("$argon2id$", first + 1);
    ASSERT_NE(second, std::string::npos);
    EXPECT_NE(bytes.substr(first, 90), bytes.substr(second, 90)) << "same password, same hash: no salt";
}

TEST_F(LoginTest, PasswordChangesAndRolesTakeEffect)
{
    auto catalog = db.catalog();
    catalog.set_password("halvo", "new");
    EXPECT_EQ(error_number([&] { Connection::login(db.folder(), "halvo", "sec/ret"); }), server_error::login_failed);
    catalog.grant("dba", "halvo");
    EXPECT_TRUE(Connection::login(db.folder(), "halvo", "new")->is_dba());
    catalog.revoke("DBA", "HALVO");
    EXPECT_FALSE(Connection::login(db.folder(), "halvo", "new")->is_dba());
    EXPECT_EQ(error_number([&] { catalog.revoke("DBA", "HALVO"); }), server_error::role_not_granted);
}

TEST_F(LoginTest, SaysWhatIsWrongWithTheLocation)
{
    EXPECT_EQ(error_number([&] { Connection::login(db.dir() / "nothing", "halvo", "x"); }), server_error::no_database);
    std::filesystem::create_directories(db.dir() / "corrupt");
    std::ofstream(db.dir() / "corrupt" / "catalog.db") << std::string(8192, 'x');
    EXPECT_EQ(
        error_number([&] { Connection::login(db.dir() / "corrupt", "halvo", "x"); }), server_error::corrupt_database);
}

TEST(UserNames, AreCheckedAndFoldedByUnicode)
{
    EXPECT_EQ(fold_name("o'hara"), "O'HARA");
    EXPECT_EQ(fold_name("stra\xc3\x9f"
                        "e"),
        "STRASSE");
    for (const char* bad : { "", "a/b", "main", "Temp", "sys", "tab\there", "rub\x7f" })
        EXPECT_EQ(error_number([&] { check_user_name(bad); }), server_error::invalid_name) << bad;
    EXPECT_EQ(error_number([&] { check_new_password(""); }), server_error::invalid_password);
    EXPECT_EQ(error_number([&] { check_new_password("a/b"); }), 0);
}

TEST(Catalog, CreatesOnlyInAnEmptyFolder)
{
    vyn::test::TemporaryFolder dir;
    std::ofstream(dir.path() / "file") << "x";
    EXPECT_EQ(error_number([&] { Catalog::create(dir.path(), "pw"); }), server_error::database_exists);
    EXPECT_EQ(error_number([&] { Catalog::create(dir.path() / "new", ""); }), server_error::invalid_password);
}

// A database only its local administrator opens: no password was ever given, so none logs in, the
// empty one included, until one is set; the administrator opens it as any of its users.
TEST(Catalog, WithoutLoginsOpensOnlyForItsAdministrator)
{
    vyn::test::TemporaryFolder dir;
    auto folder = dir.path() / "db";
    Catalog::create(folder);
    Catalog catalog(folder);
    catalog.add_user("reader");
    EXPECT_EQ(error_number([&] { catalog.add_user("READER"); }), server_error::user_exists);
    for (auto [user, password] : { std::pair { "SYSTEM", "" }, std::pair { "SYSTEM", "x" }, std::pair { "READER", "" },
             std::pair { "READER", "reader" } })
        EXPECT_EQ(error_number([&] { Connection::login(folder, user, password); }), server_error::login_failed)
            << user << "/" << password;
    EXPECT_EQ(Connection::open_as(folder, "READER")->user(), "READER");
    EXPECT_TRUE(Connection::open_as(folder, "SYSTEM")->is_dba());
    catalog.set_password("reader", "now/set");
    EXPECT_EQ(Connection::login(folder, "reader", "now/set")->user(), "READER");
}

TEST(Catalog, ListsUsersWithRolesTablesAndPackages)
{
    test::TestDatabase db;
    db.add_user("halvo", "halvo");
    db.run("HALVO", "CREATE TABLE ORDERS(ORDER_ID INTEGER PRIMARY KEY); CREATE TABLE CUSTOMERS(CUST_ID);");
    auto catalog = db.catalog();
    catalog.load_package("halvo", "PACKAGE payroll IS PROCEDURE list_staff; END;");
    EXPECT_EQ(error_number([&] { catalog.add_user("HALVO", "x"); }), server_error::user_exists);
    auto users = catalog.users();
    ASSERT_EQ(users.size(), 2u);
    EXPECT_EQ(users[0].name, "SYSTEM");
    EXPECT_EQ(users[0].roles, std::vector<std::string> { "DBA" });
    EXPECT_EQ(users[1].name, "HALVO");
    EXPECT_EQ(users[1].tables, (std::vector<std::string> { "ORDERS", "CUSTOMERS" }));
    EXPECT_EQ(users[1].packages, std::vector<std::string> { "PAYROLL" });
    catalog.drop_user("halvo");
    EXPECT_EQ(catalog.users().size(), 1u);
    EXPECT_EQ(error_number([&] { catalog.drop_user("halvo"); }), server_error::unknown_user);
}

}
}
