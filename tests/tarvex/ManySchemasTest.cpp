// A database whose users far outnumber the files SQLite attaches at once: each user's schema is
// read when a statement or the dictionary first needs it.

#include "TestDatabase.h"
#include "tarvex/ServerErrors.h"

#include <sqlite3.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

namespace tarvex::engine {
namespace {

using test::error_message;
using test::error_number;
using test::Rows;
using test::rows_of;

constexpr int kUsers = 1000;

std::string user_name(int number)
{
    return "U" + std::to_string(number);
}

void run_sql(sqlite3* db, const std::string& sql)
{
    char* error = nullptr;
    int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    std::string message = error ? error : "";
    sqlite3_free(error);
    ASSERT_EQ(rc, SQLITE_OK) << message;
}

// U1 ... U1000, each with the table ITEMS(ID, NOTE) in a schema file of its own. Built with plain
// SQLite, every user with SYSTEM's password hash and a copy of one file, so that a thousand users
// cost no thousand password hashes.
class ManySchemasTest : public testing::Test {
protected:
    void SetUp() override
    {
        auto template_file = db.dir() / "items.db";
        test::make_sqlite_file(template_file, "CREATE TABLE ITEMS(ID INTEGER PRIMARY KEY, NOTE TEXT);");
        sqlite3* catalog = nullptr;
        ASSERT_EQ(sqlite3_open((db.folder() / "catalog.db").c_str(), &catalog), SQLITE_OK);
        run_sql(catalog,
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(kUsers)
                + ") INSERT INTO users(name, password_hash) SELECT 'U' || i, password_hash FROM n, users "
                  "WHERE name = 'SYSTEM' ORDER BY i");
        sqlite3_stmt* ids = nullptr;
        sqlite3_prepare_v2(catalog, "SELECT user_id FROM users WHERE name <> 'SYSTEM'", -1, &ids, nullptr);
        while (sqlite3_step(ids) == SQLITE_ROW) {
            auto file = db.folder() / "schemas" / (std::to_string(sqlite3_column_int64(ids, 0)) + ".db");
            std::filesystem::copy_file(template_file, file);
        }
        sqlite3_finalize(ids);
        sqlite3_close(catalog);
    }

    // Puts what is no database in the place of the schema file of the user with that id.
    void damage_schema_file(int user_id) const
    {
        auto file = db.folder() / "schemas" / (std::to_string(user_id) + ".db");
        std::filesystem::resize_file(file, 0);
        std::ofstream(file, std::ios::binary) << std::string(4096, 'x');
    }

    test::TestDatabase db;
};

TEST_F(ManySchemasTest, EveryUsersTablesAreListedAndBrowsed)
{
    auto connection = db.connect("U1");
    EXPECT_EQ(rows_of(*connection, "select count(*), count(distinct owner) from all_tables"),
        (Rows { { std::to_string(kUsers), std::to_string(kUsers) } }));
    for (int number : { 1, 2, 500, 999, kUsers }) {
        EXPECT_EQ(rows_of(*connection, "select table_name from all_tables where owner = :1", { user_name(number) }),
            (Rows { { "ITEMS" } }))
            << number;
        EXPECT_EQ(
            rows_of(*connection, "select column_name from all_tab_columns where owner = :1 and table_name = 'ITEMS'",
                { user_name(number) }),
            (Rows { { "ID" }, { "NOTE" } }))
            << number;
    }
    EXPECT_TRUE(connection->notices().empty());
}

TEST_F(ManySchemasTest, StatementsReachEveryUsersTables)
{
    auto system = db.connect("SYSTEM");
    const int written[] = { 1, 9, 10, 11, 500, kUsers };
    for (int number : written) {
        std::vector<BindValue> note { user_name(number) };
        ASSERT_EQ(system->execute("INSERT INTO " + user_name(number) + ".ITEMS(NOTE) VALUES (:1)", note), 1);
    }
    for (int number = 1; number <= kUsers; ++number) {
        bool was_written = std::find(std::begin(written), std::end(written), number) != std::end(written);
        EXPECT_EQ(rows_of(*system, "SELECT count(*) FROM " + user_name(number) + ".ITEMS"),
            (Rows { { was_written ? "1" : "0" } }))
            << number;
    }
    // Each schema written before the others took its place, read back.
    for (int number : written)
        EXPECT_EQ(
            rows_of(*system, "SELECT NOTE FROM " + user_name(number) + ".ITEMS"), (Rows { { user_name(number) } }));
    auto owner = db.connect("U500");
    EXPECT_EQ(rows_of(*owner, "SELECT NOTE FROM ITEMS"), (Rows { { "U500" } }));
}

// One statement over the tables of several users attaches each of them, up to SQLite's limit.
TEST_F(ManySchemasTest, AStatementOverSeveralUsersAttachesWhatItNames)
{
    auto connection = db.connect("SYSTEM");
    auto join = [](int first, int count) {
        std::string sql = "SELECT count(*) FROM ";
        for (int number = first; number < first + count; ++number)
            sql += (number > first ? ", " : "") + user_name(number) + ".ITEMS";
        return sql;
    };
    EXPECT_EQ(rows_of(*connection, join(1, 9)), (Rows { { "0" } }));
    EXPECT_EQ(rows_of(*connection, join(600, 9)), (Rows { { "0" } }));
    EXPECT_EQ(rows_of(*connection, "SELECT count(*) FROM \"U1\".ITEMS, 'U2'.ITEMS, [U3].ITEMS"), (Rows { { "0" } }));
    EXPECT_EQ(error_number([&] { rows_of(*connection, join(1, 10)); }), server_error::schema_cap);
    EXPECT_EQ(error_message([&] { rows_of(*connection, join(1, 10)); }),
        "Too many schemas with tables: the embedded backend reaches at most 9 other users' schemas at once; this "
        "statement names 10");
    EXPECT_EQ(rows_of(*connection, join(990, 9)), (Rows { { "0" } })) << "the refusal changed nothing";
}

// A schema that a running statement or the open transaction reads stays attached; a statement that
// would need its place is refused, and nothing of the transaction is kept.
TEST_F(ManySchemasTest, ASchemaInUseIsNeverDetached)
{
    auto connection = db.connect("SYSTEM");
    for (int number = 1; number <= 9; ++number)
        connection->execute("INSERT INTO " + user_name(number) + ".ITEMS(NOTE) VALUES ('x')", {});
    {
        auto reading = connection->query("SELECT NOTE FROM U1.ITEMS", {});
        ASSERT_TRUE(reading.step());
        auto message = error_message([&] { rows_of(*connection, "SELECT count(*) FROM U10.ITEMS"); });
        EXPECT_NE(message.find("still being read"), std::string::npos) << message;
        EXPECT_EQ(reading.column_text(0), "x");
        EXPECT_FALSE(reading.step());
    }
    EXPECT_EQ(rows_of(*connection, "SELECT count(*) FROM U10.ITEMS"), (Rows { { "0" } }));

    std::string script;
    for (int number = 11; number <= 21; ++number)
        script += "INSERT INTO " + user_name(number) + ".ITEMS(NOTE) VALUES ('y');\n";
    EXPECT_EQ(error_number([&] { connection->run_script(script, {}); }), server_error::schema_cap);
    EXPECT_EQ(rows_of(*connection, "SELECT count(*) FROM U11.ITEMS"), (Rows { { "0" } }));
}

// A statement prepared and not yet stepped keeps its schema attached while others come and go; when
// every place is held so, a statement that needs one is refused and the prepared ones still run.
TEST_F(ManySchemasTest, APreparedStatementKeepsItsSchema)
{
    auto connection = db.connect("SYSTEM");
    connection->execute("INSERT INTO U1.ITEMS(NOTE) VALUES ('first')", {});
    {
        auto prepared = connection->query("SELECT NOTE FROM U1.ITEMS", {});
        for (int number = 2; number <= 30; ++number)
            EXPECT_EQ(rows_of(*connection, "SELECT count(*) FROM " + user_name(number) + ".ITEMS"), (Rows { { "0" } }));
        ASSERT_TRUE(prepared.step());
        EXPECT_EQ(prepared.column_text(0), "first");
    }

    std::vector<Statement> held;
    for (int number = 1; number <= 9; ++number)
        held.push_back(connection->query("SELECT count(*) FROM " + user_name(number) + ".ITEMS", {}));
    EXPECT_EQ(error_number([&] { rows_of(*connection, "SELECT count(*) FROM U40.ITEMS"); }), server_error::schema_cap);
    for (std::size_t i = 0; i < held.size(); ++i) {
        ASSERT_TRUE(held[i].step()) << i;
        EXPECT_EQ(held[i].column_text(0), i == 0 ? "1" : "0") << "U1 holds the one row";
    }
    held.clear();
    EXPECT_EQ(rows_of(*connection, "SELECT count(*) FROM U40.ITEMS"), (Rows { { "0" } }));
}

// Opening the database reads no other user's file: a damaged one is found when it is first needed.
TEST_F(ManySchemasTest, ADamagedSchemaIsFoundWhenFirstNeeded)
{
    damage_schema_file(500);
    auto connection = db.connect("U1");
    EXPECT_TRUE(connection->notices().empty());
    EXPECT_EQ(
        error_number([&] { rows_of(*connection, "SELECT count(*) FROM U499.ITEMS"); }), server_error::corrupt_database);
    EXPECT_EQ(rows_of(*connection, "select count(*) from all_tables where owner = 'U499'"), (Rows { { "0" } }));
    ASSERT_EQ(connection->notices().size(), 1U);
    EXPECT_NE(connection->notices()[0].find("U499"), std::string::npos) << connection->notices()[0];
    EXPECT_EQ(rows_of(*connection, "SELECT count(*) FROM U498.ITEMS"), (Rows { { "0" } }));
}

// Describe reads only the schemas it looks in: the one named, or the user's own and then the
// others in the order users were created, up to the first that has the object.
TEST_F(ManySchemasTest, DescribeReadsOnlyTheSchemasItLooksIn)
{
    damage_schema_file(3);
    auto connection = db.connect("U1");
    auto found = connection->describe("U1000.ITEMS");
    EXPECT_EQ(found.owner, "U1000");
    EXPECT_EQ(found.kind, ObjectDescription::Kind::Table);
    EXPECT_EQ(connection->describe("items").owner, "U1");
    EXPECT_TRUE(connection->notices().empty()) << connection->notices()[0];
    EXPECT_EQ(error_number([&] { (void)connection->describe("U999.NOTHING"); }), server_error::unknown_object);
}

// Files of other programs attached to users past SQLite's limit of attached files.
TEST_F(ManySchemasTest, FilesAttachedPastTheAttachLimitBrowse)
{
    constexpr int kApplications = 12;
    auto catalog = db.catalog();
    for (int number = 1; number <= kApplications; ++number) {
        auto name = "APP" + std::to_string(number);
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open((db.folder() / "catalog.db").c_str(), &raw), SQLITE_OK);
        run_sql(raw,
            "INSERT INTO users(name, password_hash) SELECT '" + name
                + "', password_hash FROM users "
                  "WHERE name = 'SYSTEM'");
        sqlite3_close(raw);
        auto file = db.dir() / (name + ".db");
        test::make_sqlite_file(file, "CREATE TABLE orders(id INTEGER PRIMARY KEY, total REAL);");
        EXPECT_EQ(catalog.attach(name, file), std::vector<std::string> {}) << name;
    }
    auto connection = db.connect("U1");
    EXPECT_EQ(rows_of(*connection, "select count(*) from all_tables where owner like 'APP%'"),
        (Rows { { std::to_string(kApplications) } }));
    for (int number = 1; number <= kApplications; ++number)
        EXPECT_EQ(
            rows_of(*connection, "SELECT count(*) FROM APP" + std::to_string(number) + ".orders"), (Rows { { "0" } }));
}

}
}
