#include "TestDatabase.h"
#include "tarvex/ServerErrors.h"

namespace tarvex::engine {
namespace {

using test::error_message;
using test::error_number;
using test::Rows;
using test::rows_of;

class AccessTest : public testing::Test {
protected:
    void SetUp() override
    {
        db.add_user("halvo", "halvo");
        db.add_user("scott", "tiger");
        // The script runs as SCOTT, so the unqualified ORDERS lands in SCOTT's schema. Its single
        // row with ORDER_ID 1 is the baseline for the row counts in the tests.
        db.run("SCOTT", "CREATE TABLE ORDERS(ORDER_ID INTEGER PRIMARY KEY); INSERT INTO ORDERS VALUES (1);");
        db.run("HALVO", "CREATE TABLE NOTES(A TEXT);");
        halvo = db.connect("HALVO");
        system = db.connect("SYSTEM");
    }

    // Declared before the connections because members are destroyed in reverse order: both
    // connections close before the database they use goes away.
    test::TestDatabase db;
    std::unique_ptr<Connection> halvo;
    std::unique_ptr<Connection> system;
};

TEST_F(AccessTest, EveryoneReadsOnlyOwnerOrDbaChanges)
{
    EXPECT_EQ(rows_of(*halvo, "SELECT ORDER_ID FROM SCOTT.ORDERS"), (Rows { { "1" } }));
    EXPECT_EQ(
        error_number([&] { halvo->execute("INSERT INTO SCOTT.ORDERS VALUES (2)", {}); }), server_error::no_privilege);
    // The DROP message names the schema as what may not be changed, while the DELETE message below
    // names the single table.
    EXPECT_EQ(error_message([&] { halvo->execute("DROP TABLE SCOTT.ORDERS", {}); }),
        "Insufficient privileges: HALVO may not change the schema of SCOTT; only its owner or a holder of DBA may");
    EXPECT_EQ(error_message([&] { halvo->execute("DELETE FROM SCOTT.ORDERS", {}); }),
        "Insufficient privileges: HALVO may not change SCOTT.ORDERS; only its owner or a holder of DBA may");
    // SYSTEM succeeds where HALVO was refused, and the result 1 is the number of rows changed.
    // ORDER_ID is a primary key, so inserting 2 would also fail had HALVO's refused insert left a
    // row behind.
    EXPECT_EQ(
        system->execute("INSERT INTO SCOTT.ORDERS VALUES (:1)", std::vector<BindValue> { std::int64_t { 2 } }), 1);
    // HALVO may still create tables in its own schema; a statement that changes no rows returns 0.
    EXPECT_EQ(halvo->execute("CREATE TABLE OTHER(A)", {}), 0);
    // One row from SetUp plus the one SYSTEM inserted gives 2, seen through a different connection
    // than the one that wrote it.
    EXPECT_EQ(rows_of(*halvo, "SELECT count(*) FROM SCOTT.ORDERS"), (Rows { { "2" } }));
}

TEST_F(AccessTest, RolePrivilegesAreForDbaHolders)
{
    // HALVO asks only about its own roles and is still refused: the view as a whole needs DBA,
    // whatever the where clause selects.
    EXPECT_EQ(error_message([&] {
        rows_of(*halvo, "select granted_role from sys.dba_role_privs where grantee = :1", { "HALVO" });
    }),
        "Insufficient privileges: HALVO may not read sys.dba_role_privs; that needs the role DBA");
    EXPECT_EQ(rows_of(*system, "select granted_role from sys.dba_role_privs where grantee = :1", { "SYSTEM" }),
        (Rows { { "DBA" } }));
}

TEST_F(AccessTest, TheCatalogAndTheConnectionAreOutOfReach)
{
    for (const char* sql : { "SELECT password_hash FROM sys.users", "SELECT * FROM sys.users" })
        EXPECT_EQ(error_number([&] { rows_of(*system, sql); }), server_error::no_privilege) << sql;
    for (const char* sql : { "UPDATE sys.users SET name = 'X'", "DELETE FROM tvx_tables", "ATTACH 'x.db' AS x",
             "PRAGMA writable_schema = 1", "PRAGMA foreign_keys = OFF", "CREATE TEMP TABLE t(a)" })
        EXPECT_EQ(error_number([&] { system->execute(sql, {}); }), server_error::no_privilege) << sql;
    EXPECT_EQ(rows_of(*halvo, "PRAGMA HALVO.table_info(ORDERS)").size(), 0u);
    EXPECT_EQ(rows_of(*halvo, "PRAGMA SCOTT.table_info(ORDERS)").size(), 1u) << "SCOTT's schema, attached for it";
}

// One refused statement. The label becomes part of the test's name, so it must be unique and hold
// only letters, digits and underscores; query chooses between rows_of and execute.
struct RefusalCase {
    const char* label;
    const char* sql;
    bool query;
    std::int32_t number;
};

// AccessTest already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class RefusalTest : public AccessTest, public testing::WithParamInterface<RefusalCase> { };

TEST_P(RefusalTest, RefusesWithItsOwnNumber)
{
    const auto& c = GetParam();
    // Every case gets exactly one value, so the placeholders in its SQL decide whether the binds
    // fit: "select :1, :2" has one too many and "select 1" has none.
    std::vector<BindValue> binds { std::string("HALVO") };
    auto number = error_number([&] {
        if (c.query)
            rows_of(*halvo, c.sql, binds);
        else
            halvo->execute(c.sql, binds);
    });
    EXPECT_EQ(number, c.number);
    // The three users are SYSTEM, HALVO and SCOTT. Running another query shows that a refusal
    // leaves no half-finished statement in the way.
    EXPECT_EQ(rows_of(*halvo, "select count(*) from all_users"), (Rows { { "3" } })) << "the connection still works";
}

// Each case needs its own error number because callers tell the refusals apart by it. The
// double-quoted case matters since SQLite can otherwise read an unknown quoted name as a string.
// The last two kind cases are mirror images: a query sent to execute and a delete sent as a query.
INSTANTIATE_TEST_SUITE_P(Cases, RefusalTest,
    testing::Values(RefusalCase { "two_queries", "select :1; select 2", true, server_error::several_statements },
        RefusalCase { "query_then_drop", "select :1; drop table SCOTT.ORDERS", true, server_error::several_statements },
        RefusalCase { "double_quoted_string", "select \"HALVO\", :1 from all_users", true, server_error::sql_error },
        RefusalCase {
            "call_as_statement", "CALL HALVO.PAYROLL.RAISE_SALARY(:1)", false, server_error::cannot_run_procedures },
        RefusalCase { "call_as_query", "call halvo.payroll.list_staff(:1)", true, server_error::cannot_run_procedures },
        RefusalCase { "missing_value", "select :1, :2", true, server_error::bind_mismatch },
        RefusalCase { "unused_value", "select 1", true, server_error::bind_mismatch },
        RefusalCase { "named_placeholder", "select :name", true, server_error::bind_mismatch },
        RefusalCase { "query_through_execute", "select :1", false, server_error::wrong_statement_kind },
        RefusalCase {
            "statement_as_query", "delete from NOTES where A = :1", true, server_error::wrong_statement_kind },
        RefusalCase { "empty", "  -- nothing", true, server_error::sql_error }),
    [](const testing::TestParamInfo<RefusalCase>& param) { return param.param.label; });

TEST_F(AccessTest, AcceptsOneStatementWithATrailingSemicolonAndComment)
{
    // What follows the semicolon is only a comment, so it doesn't count as a second statement.
    EXPECT_EQ(rows_of(*halvo, "select :1; -- the owner\n", { "HALVO" }), (Rows { { "HALVO" } }));
    // A bare ? takes the next free number, here 1, so it pairs with ?2 and the two values land in
    // order.
    EXPECT_EQ(rows_of(*halvo, "select ?, ?2", { "a", "b" }), (Rows { { "a", "b" } }));
}

TEST_F(AccessTest, CallMessageNamesTheProcedure)
{
    // The message stops at the procedure's name and leaves out the argument list.
    EXPECT_EQ(error_message([&] { halvo->execute("CALL HALVO.PAYROLL.RAISE_SALARY(1, 2)", {}); }),
        "This backend cannot run procedures: the embedded SQLite backend stores package declarations only, so "
        "CALL HALVO.PAYROLL.RAISE_SALARY is refused");
}

TEST_F(AccessTest, ScriptsRunAsOneTransaction)
{
    // The first INSERT is valid and the second names a table that doesn't exist. The count of 1
    // below shows that row 5 was rolled back with the failure.
    EXPECT_EQ(error_number([&] { db.run("SCOTT", "INSERT INTO ORDERS VALUES (5); INSERT INTO NOWHERE VALUES (1);"); }),
        server_error::sql_error);
    EXPECT_EQ(rows_of(*halvo, "SELECT count(*) FROM SCOTT.ORDERS"), (Rows { { "1" } }));
}

}
}
