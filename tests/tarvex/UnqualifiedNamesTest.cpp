// An unqualified table name reaches the user's own schema and never another user's, whichever
// other schemas the session happens to have attached: two users own a table of one name, and a
// third user and a DBA write it alone.

#include "TestDatabase.h"
#include "tarvex/ServerErrors.h"

#include <string>
#include <vector>

namespace tarvex::engine {
namespace {

using test::error_message;
using test::error_number;
using test::Rows;
using test::rows_of;

// The schemas a session has attached before the statement, in the order it attached them.
const std::vector<std::vector<std::string>> kAttachedBefore {
    {},
    { "HALVO" },
    { "KIRA" },
    { "KIRA", "HALVO" },
    { "HALVO", "KIRA" },
};

class UnqualifiedNamesTest : public testing::Test {
protected:
    void SetUp() override
    {
        for (const char* user : { "halvo", "kira", "odin" })
            db.add_user(user, user);
        db.run("HALVO",
            "CREATE TABLE ORDERS(ID INTEGER PRIMARY KEY, NOTE TEXT); INSERT INTO ORDERS VALUES (1, 'h'), (2, 'h');"
            "CREATE TABLE ITEMS(ORDER_ID REFERENCES ORDERS(ID), QTY INTEGER);");
        db.run("KIRA",
            "CREATE TABLE ORDERS(ID INTEGER PRIMARY KEY, NOTE TEXT);"
            "INSERT INTO ORDERS VALUES (1, 'k'), (2, 'k'), (3, 'k');"
            "CREATE VIEW BIG AS SELECT ID FROM ORDERS WHERE ID > 1;");
    }

    // A new session of `user` that has attached the schemas `before` names.
    std::unique_ptr<Connection> session(const std::string& user, const std::vector<std::string>& before) const
    {
        auto connection = db.connect(user);
        for (const auto& owner : before)
            rows_of(*connection, "SELECT count(*) FROM " + owner + ".ORDERS");
        return connection;
    }

    test::TestDatabase db;
};

TEST_F(UnqualifiedNamesTest, AnotherUsersTableWrittenAloneIsNoTableWhateverIsAttached)
{
    // Each statement with the name as it writes it.
    const std::vector<std::pair<std::string, std::string>> cases {
        { "SELECT count(*) FROM ORDERS", "ORDERS" },
        { "SELECT 1 FROM ORDERS", "ORDERS" },
        { "SELECT NOTE FROM ORDERS", "ORDERS" },
        { "SELECT count(*) FROM orders o", "orders" },
        { "SELECT (SELECT count(*) FROM ORDERS)", "ORDERS" },
        { "SELECT count(*) FROM HALVO.ORDERS h JOIN ORDERS k ON 1", "ORDERS" },
        { "SELECT count(*) FROM pragma_table_info('ORDERS')", "ORDERS" },
        { "PRAGMA table_info(ORDERS)", "ORDERS" },
        { "SELECT count(*) FROM pragma_index_list('NOWHERE')", "NOWHERE" },
    };
    for (const char* user : { "ODIN", "SYSTEM" }) {
        for (const auto& before : kAttachedBefore) {
            for (const auto& [sql, name] : cases) {
                auto connection = session(user, before);
                EXPECT_EQ(error_number([&] { rows_of(*connection, sql); }), server_error::sql_error)
                    << user << " " << sql << " after " << before.size();
                EXPECT_EQ(error_message([&] { rows_of(*connection, sql); }),
                    "SQL error: no such table: " + name + " (another user's table is written OWNER.TABLE)")
                    << user << " " << sql;
            }
        }
    }
}

TEST_F(UnqualifiedNamesTest, TheOwnersNameReachesEachTableWhateverIsAttached)
{
    const std::vector<std::pair<std::string, std::string>> cases {
        { "SELECT count(*) FROM HALVO.ORDERS", "2" },
        { "SELECT count(*) FROM KIRA.ORDERS", "3" },
        { "SELECT max(NOTE) FROM halvo.orders", "h" },
        { "SELECT count(*) FROM \"KIRA\".ORDERS k, HALVO.ORDERS h WHERE k.ID = h.ID", "2" },
        { "SELECT count(*) FROM KIRA.BIG", "2" },
        { "SELECT max(ID) FROM KIRA.BIG", "3" },
        { "WITH ORDERS AS (SELECT 1 AS ID) SELECT count(*) FROM ORDERS", "1" },
        { "SELECT count(*) FROM KIRA.ORDERS WHERE ID IN (SELECT ID FROM KIRA.BIG)", "2" },
    };
    for (const auto& before : kAttachedBefore) {
        for (const auto& [sql, value] : cases) {
            auto connection = session("ODIN", before);
            EXPECT_EQ(rows_of(*connection, sql), (Rows { { value } })) << sql << " after " << before.size();
        }
    }
}

TEST_F(UnqualifiedNamesTest, AnOwnersUnqualifiedNameIsItsOwnTable)
{
    for (const auto& before : kAttachedBefore) {
        auto halvo = session("HALVO", before);
        EXPECT_EQ(rows_of(*halvo, "SELECT count(*), max(NOTE) FROM ORDERS"), (Rows { { "2", "h" } }));
        EXPECT_EQ(rows_of(*halvo, "SELECT count(*) FROM pragma_table_info('ORDERS')"), (Rows { { "2" } }));
        auto kira = session("KIRA", before);
        EXPECT_EQ(rows_of(*kira, "SELECT count(*) FROM ORDERS"), (Rows { { "3" } }));
        EXPECT_EQ(rows_of(*kira, "SELECT count(*) FROM BIG"), (Rows { { "2" } }));
    }
}

// A pragma given another user's schema, written or bound, reads that user's table whether or not
// the session had attached the schema.
TEST_F(UnqualifiedNamesTest, APragmaGivenTheOwnersSchemaReadsItsTable)
{
    for (const auto& before : kAttachedBefore) {
        auto odin = session("ODIN", before);
        EXPECT_EQ(rows_of(*odin, "SELECT group_concat(name) FROM pragma_table_info('ORDERS', 'KIRA')"),
            (Rows { { "ID,NOTE" } }));
        EXPECT_EQ(rows_of(*odin, "SELECT count(*) FROM pragma_table_xinfo(:1, :2)", { "ITEMS", "HALVO" }),
            (Rows { { "2" } }));
        EXPECT_EQ(rows_of(*odin, "SELECT count(*) FROM pragma_foreign_key_list(:1, :2)", { "ITEMS", "halvo" }),
            (Rows { { "1" } }));
    }
}

// A DBA changes another user's table only by its owner's name: written alone, nothing changes.
TEST_F(UnqualifiedNamesTest, AChangeOfATableWrittenAloneChangesNothing)
{
    for (const auto& before : kAttachedBefore) {
        auto system = session("SYSTEM", before);
        for (const char* sql : { "DELETE FROM ORDERS", "UPDATE ORDERS SET NOTE = 'x'",
                 "INSERT INTO ORDERS(NOTE) VALUES ('x')", "DROP TABLE ORDERS", "ALTER TABLE ORDERS ADD COLUMN X" }) {
            EXPECT_EQ(error_number([&] { system->execute(sql, {}); }), server_error::sql_error) << sql;
        }
        EXPECT_EQ(rows_of(*system, "SELECT count(*), max(NOTE) FROM HALVO.ORDERS"), (Rows { { "2", "h" } }));
        EXPECT_EQ(rows_of(*system, "SELECT count(*), max(NOTE) FROM KIRA.ORDERS"), (Rows { { "3", "k" } }));
    }
    // The foreign key's parent table is read without being written, and the insert runs.
    auto system = db.connect("SYSTEM");
    EXPECT_EQ(system->execute("INSERT INTO HALVO.ITEMS VALUES (1, 5)", {}), 1);
    EXPECT_EQ(system->execute("DELETE FROM HALVO.ITEMS", {}), 1);
}

}
}
