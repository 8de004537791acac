// The module as a host reaches it: created by ProgID from the build tree's registry, opening the
// sample database by its alias, and answering the catalog queries the control sends.
#include "tarvex/Server.h"
#include "tarvex/ServerErrors.h"
#include "vyn/runtime/CreateObject.h"

#include <gtest/gtest.h>

namespace tarvex {
namespace {

using vyn::Variant;

Variant text(const char16_t* value)
{
    return Variant(value);
}

class ServerModule : public testing::Test {
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test calls through an
    // empty session. The reset lets each test start from error number 0.
    void SetUp() override
    {
        session = vyn::create_object(kSessionProgId);
        ASSERT_TRUE(session);
        session->call("LastServerErrReset");
    }

    // connect is the user name and the password joined by a slash, as in halvo/halvo. Each call
    // logs in anew on the same session, so one test can hold the databases of two users at once.
    vyn::Ref<vyn::Dispatch> open(const char16_t* connect)
    {
        return session->call("OpenDatabase", text(u"tvxd"), text(connect), Variant(std::int32_t { 0 })).to_object();
    }

    // Every row of a query, the named fields joined by " ".
    std::vector<vyn::String> rows(const vyn::Ref<vyn::Dispatch>& database, const char16_t* sql,
        std::vector<const char16_t*> fields, std::vector<Variant> binds = {})
    {
        // Bind values follow the SQL text and the 0 in order, so binds[0] answers :1 and binds[1]
        // answers :2. Their number is known only at run time, hence invoke with a vector.
        std::vector<Variant> args { text(sql), Variant(std::int32_t { 0 }) };
        args.insert(args.end(), binds.begin(), binds.end());
        auto dynaset = database->invoke(database->id_of("CreateDynaset"), vyn::InvokeKind::Method, args).to_object();
        std::vector<vyn::String> result;
        // The count is read as 16 bits, so a query given to this helper must stay within 32767
        // rows.
        auto count = dynaset->get("RecordCount").to_int16();
        for (std::int16_t i = 0; i < count; ++i) {
            vyn::String row;
            // The separator depends on the text so far, not on the field's position: an empty
            // first value followed by P gives "P" without a leading space.
            for (const auto* field : fields)
                row += (row.empty() ? u"" : u" ")
                    + dynaset->get("Fields", text(field)).to_object()->get("Value").to_string();
            result.push_back(row);
            dynaset->call("MoveNext");
        }
        return result;
    }

    vyn::Ref<vyn::Dispatch> session;
};

TEST_F(ServerModule, IsCreatedByItsProgId)
{
    auto factory = vyn::class_factory(vyn::Registry(vyn::Registry::default_file()), kSessionProgId);
    EXPECT_EQ(factory->type_library().name, "TarvexInProcServer");
    EXPECT_EQ(session->get("LastServerErr"), Variant(std::int32_t { 0 }));
}

TEST_F(ServerModule, AnswersTheControlsQueriesOnTheSampleDatabase)
{
    auto database = open(u"halvo/halvo");
    EXPECT_EQ(rows(database, u"select username, user_id from all_users", { u"USERNAME" }),
        (std::vector<vyn::String> { u"SYSTEM", u"HALVO", u"SCOTT", u"O'HARA" }));
    EXPECT_EQ(
        rows(database, u"select table_name from all_tables where owner = :1", { u"TABLE_NAME" }, { text(u"HALVO") }),
        (std::vector<vyn::String> { u"ORDERS", u"CUSTOMERS" }));
    // Two bind values serve four placeholders, since :1 and :2 each appear twice. ORDER_ID comes
    // back twice because it belongs to a P and to an R constraint.
    EXPECT_EQ(rows(database,
                  u"select b.column_name, a.constraint_type from all_constraints a, all_cons_columns b "
                  u"where a.table_name = :1 and b.table_name = :1 and a.owner = :2 and b.owner = :2 "
                  u"and a.constraint_type in ('P', 'R', 'C') and a.constraint_name = b.constraint_name",
                  { u"COLUMN_NAME", u"CONSTRAINT_TYPE" }, { text(u"ORDER_LINES"), text(u"SCOTT") }),
        (std::vector<vyn::String> { u"ORDER_ID P", u"LINE_NO P", u"ORDER_ID R" }));
    EXPECT_EQ(rows(database, u"select distinct name from all_source where type = 'PACKAGE' and owner = :1", { u"NAME" },
                  { text(u"SCOTT") }),
        (std::vector<vyn::String> { u"HR_UTIL" }));
    // Without a WHERE clause each order pairs with each customer, so 6 is the product of the two
    // row counts. The alias after the column is the name the field is read by.
    EXPECT_EQ(rows(database, u"SELECT HALVO.ORDERS.ORDER_ID HALVO_ORDERS_ORDER_ID FROM HALVO.ORDERS, HALVO.CUSTOMERS",
                  { u"HALVO_ORDERS_ORDER_ID" })
                  .size(),
        6u);
    // The refusal must reach the caller as an exception and stay on the session as a number. The
    // Describe below shows that the database still answers afterwards.
    EXPECT_ANY_THROW(rows(database, u"select granted_role from sys.dba_role_privs where grantee = :1",
        { u"GRANTED_ROLE" }, { text(u"HALVO") }));
    EXPECT_EQ(session->get("LastServerErr"), Variant(server_error::no_privilege));
    auto payroll = database->call("Describe", text(u"PAYROLL")).to_object();
    EXPECT_EQ(payroll->get("Type"), Variant(std::int32_t { 16 }));

    // The query refused to HALVO succeeds here, so the check follows the user of the database
    // object and not the session both share.
    auto system = open(u"SYSTEM/manager");
    EXPECT_EQ(rows(system, u"select granted_role from sys.dba_role_privs where grantee = :1", { u"GRANTED_ROLE" },
                  { text(u"SYSTEM") }),
        (std::vector<vyn::String> { u"DBA" }));
}

}
}
