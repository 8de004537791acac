/*
 * Checks that FakeDatabase behaves as the control's tests need it to: filtering by bound values,
 * cursor movement, error numbers, and the nested objects that describe a package. Each test makes
 * its own database, seeds it through the set_ methods where it needs data, and then talks to it by
 * name through call and get. Failures are read with error_of, which gives the error number, or 0
 * when nothing was thrown.
 */
#include "Support.h"

#include "tarvex/Server.h"
#include "tarvex/ServerErrors.h"

namespace vyn::vyntree::test {
namespace {

using fake::Argument;
using fake::package_description;
using fake::Subprogram;
namespace server_error = tarvex::server_error;

// The fake must behave as the server does where the control relies on it, or the control's
// tests prove nothing.
TEST(FakeDatabase, AnswersByTheBoundValuesAndFieldsReadTheCurrentRow)
{
    auto db = make<FakeDatabase>();
    db->set_columns(u"HALVO", u"ORDERS", { u"ORDER_ID", u"AMOUNT" });
    // Values bind by position after the two leading arguments: :1 is ORDERS for table_name and :2
    // is HALVO for owner. The recorded filter has to show that mapping.
    auto dynaset = db->call("CreateDynaset",
                         Variant(u"select column_name from all_tab_columns where table_name = :1 and owner = :2"),
                         Variant(std::int32_t { 0 }), Variant(u"ORDERS"), Variant(u"HALVO"))
                       .to_object();
    ASSERT_EQ(db->queries().size(), 1u);
    EXPECT_EQ(db->queries()[0].query, Query::Columns);
    EXPECT_EQ(db->queries()[0].filter.at("owner"), u"HALVO");
    EXPECT_EQ(dynaset->get("RecordCount"), Variant(std::int32_t { 2 }));
    // The field is fetched once and kept. Its Value is looked up at the dynaset's current row when
    // read, so it follows MoveNext and MoveFirst and fails while the dynaset stands past its last
    // row.
    auto field = dynaset->get("Fields", Variant(u"column_name")).to_object();
    EXPECT_EQ(field->get("Value"), Variant(u"ORDER_ID"));
    dynaset->call("MoveNext");
    EXPECT_EQ(field->get("Value"), Variant(u"AMOUNT"));
    dynaset->call("MoveNext");
    EXPECT_EQ(dynaset->get("EOF"), Variant::boolean(true));
    EXPECT_EQ(error_of([&] { field->get("Value"); }), server_error::no_current_row);
    dynaset->call("MoveFirst");
    EXPECT_EQ(field->get("Value"), Variant(u"ORDER_ID"));
    EXPECT_EQ(error_of([&] { dynaset->get("Fields", Variant(u"NOPE")); }), server_error::unknown_column);
    // Without a name, Fields gives the collection. Its Count is the number of selected columns, 1
    // here, not the 2 rows.
    EXPECT_EQ(dynaset->get("Fields").to_object()->get("Count"), Variant(std::int32_t { 1 }));

    // The same statement with the values exchanged asks for table HALVO of owner ORDERS and finds
    // nothing. A fake that ignored positions would still answer 2 rows.
    auto swapped = db->call("CreateDynaset",
        Variant(u"select column_name from all_tab_columns where table_name = :1 and owner = :2"),
        Variant(std::int32_t { 0 }), Variant(u"HALVO"), Variant(u"ORDERS"));
    EXPECT_EQ(swapped.to_object()->get("RecordCount"), Variant(std::int32_t { 0 }));
}

TEST(FakeDatabase, RefusesNamesThatAreNotBound)
{
    auto db = make<FakeDatabase>();
    auto create = [&](const char16_t* sql, auto... binds) {
        return error_of(
            [&] { db->call("CreateDynaset", Variant(sql), Variant(std::int32_t { 0 }), Variant(binds)...); });
    };
    EXPECT_EQ(create(u"select table_name from all_tables where owner = 'HALVO'"), server_error::sql_error);
    // One placeholder takes exactly one value, so none and two both count as a mismatch. The
    // literal owner above is refused earlier, as an SQL error.
    EXPECT_EQ(create(u"select table_name from all_tables where owner = :1"), server_error::bind_mismatch);
    EXPECT_EQ(create(u"select table_name from all_tables where owner = :1", u"A", u"B"), server_error::bind_mismatch);
    // Three values are given for :1 to :3, but :3 stands twice. That is an SQL error and not a
    // mismatch, so a query cannot reuse a placeholder.
    EXPECT_EQ(create(u"select b.column_name from all_constraints a, all_cons_columns b where a.owner = :1 and "
                     u"b.owner = :2 and a.table_name = :3 and b.table_name = :3",
                  u"A", u"B", u"T"),
        server_error::sql_error);
    EXPECT_EQ(create(u"select 1 from dual"), server_error::sql_error);
}

TEST(FakeDatabase, FailsOnDemandAndAnswersTheDatabaseInterface)
{
    auto db = make<FakeDatabase>();
    EXPECT_NE(db->query_interface(tarvex::kDatabaseIid), nullptr);
    // The number is the ordinal of the call: the first users() passes, the second reports busy,
    // the third passes again. The failure strikes once.
    db->fail_call(2, server_error::busy);
    auto users
        = [&] { db->call("CreateDynaset", Variant(u"select username from all_users"), Variant(std::int32_t { 0 })); };
    EXPECT_EQ(error_of(users), 0);
    EXPECT_EQ(error_of(users), server_error::busy);
    EXPECT_EQ(error_of(users), 0);
    // This failure is tied to the kind of query, so the place of the call in the sequence does not
    // matter.
    db->fail_query(Query::Users, server_error::no_privilege);
    EXPECT_EQ(error_of(users), server_error::no_privilege);
}

TEST(FakeDatabase, DescribesPackagesAsTheServerDoes)
{
    auto db = make<FakeDatabase>();
    db->set_description(u"PAYROLL",
        package_description({ { u"RAISE", { { Variant(u"EMP_ID"), Variant(u"in"), Variant(std::int32_t { 2 }) } } } }));
    auto package = db->call("Describe", Variant(u"PAYROLL")).to_object();
    EXPECT_EQ(package->get("Type"), Variant(std::int32_t { 16 }));
    // An attribute is an object of its own, and its Value has to be read to reach the list inside
    // it.
    auto list = package->get("Item", Variant(u"subprograms")).to_object()->get("Value").to_object();
    EXPECT_EQ(list->get("Count"), Variant(std::int32_t { 1 }));
    auto entry = list->get("Item", Variant(std::int16_t { 0 })).to_object();
    EXPECT_EQ(entry->get("Name"), Variant(u"RAISE"));
    auto arguments
        = entry->get("Value").to_object()->get("Item", Variant(u"Arguments")).to_object()->get("Value").to_object();
    // A list entry for an argument is unwrapped through Item, whereas the subprogram entry above
    // is unwrapped through Value.
    auto argument = arguments->get("Item", Variant(std::int16_t { 0 })).to_object()->get("Item").to_object();
    EXPECT_EQ(argument->get("Item", Variant(u"IO mode")).to_object()->get("Value"), Variant(u"in"));
    // Lists count from 0, so index 1 is already past a list of one. An unknown attribute name
    // gives a server error instead.
    EXPECT_EQ(error_of([&] { list->get("Item", Variant(std::int16_t { 1 })); }), errc::subscript_out_of_range);
    EXPECT_EQ(error_of([&] { package->get("Item", Variant(u"nothing")); }), server_error::unknown_attribute);
    EXPECT_EQ(error_of([&] { db->call("Describe", Variant(u"NOPE")); }), server_error::unknown_object);
}

}
}
