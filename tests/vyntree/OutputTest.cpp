#include "Support.h"

namespace vyn::vyntree::test {
namespace {

constexpr std::string_view kOrders = "Tarvex DB/HALVO/ORDERS";
constexpr std::string_view kCustomers = "Tarvex DB/HALVO/CUSTOMERS";

// The selections of the worked examples, made as a user makes them.
enum class Pick { Nothing, Orders, OrdersAndCustomersName, OrdersIdOnly };

class Output : public ControlTest {
public:
    Output()
    {
        // Seeding has to come first, because connecting reads the users and HALVO's tables from
        // the database.
        seed_sample(*db);
        connect(u"HALVO");
    }

    // Makes the selection by clicks alone. Clicking a table loads and ticks its columns, while a
    // single column can be clicked only after its table has been expanded, since before that its
    // node does not exist. Ticking a column also selects its table: after CUSTOMERS/NAME,
    // GetSelectedTables names CUSTOMERS.
    void pick(Pick selection)
    {
        switch (selection) {
        case Pick::Nothing:
            break;
        case Pick::Orders:
            click(kOrders);
            break;
        case Pick::OrdersAndCustomersName:
            click(kOrders);
            expand(kCustomers);
            click("Tarvex DB/HALVO/CUSTOMERS/NAME");
            break;
        case Pick::OrdersIdOnly:
            expand(kOrders);
            click("Tarvex DB/HALVO/ORDERS/ORDER_ID");
            break;
        }
    }

    // An output method called as a host calls it, by dispatch; `delim` only where it takes one.
    std::string call(const std::string& method, const std::optional<std::u16string>& delim = std::nullopt)
    {
        // A method without a delimiter is called with no argument at all, not with an empty one.
        // An empty delimiter is a valid value with its own result.
        auto result = delim ? view->call(method, Variant(*delim)) : view->call(method);
        return to_utf8(result.to_string());
    }
};

// One worked example: the mode and the clicks that lead to the state, then the method, its
// delimiter if it takes one, and the exact text expected, trailing space included.
struct Example {
    const char* name;
    Pick pick;
    bool master;
    std::string method;
    std::optional<std::u16string> delim;
    std::string expected;
};

class WorkedExample : public Output, public ::testing::WithParamInterface<Example> { };

TEST_P(WorkedExample, GivesExactlyTheText)
{
    const auto& example = GetParam();
    // The mode is set before the clicks, so the selection and the output both run under it.
    view->put_MasterTableSelection(example.master);
    pick(example.pick);
    EXPECT_EQ(call(example.method, example.delim), example.expected);
}

// The GetSelected methods that list tables or columns end each item with a space, even the last,
// while the SQL methods put a comma and a space between items only. GetSelectedTablesColumns lists
// the columns of a selected table whether ticked or not, so CUST_ID appears there but not in
// GetSelectedColumns. SQL aliases join owner, table and column with underscores. Master mode
// qualifies names even for one table: ORDER_ID becomes HALVO.ORDERS.ORDER_ID. With nothing
// selected, the result is empty.
const Example kExamples[] = {
    { "OneTableColumns", Pick::Orders, false, "GetSelectedColumns", u".", "ORDER_ID AMOUNT " },
    { "OneTableTables", Pick::Orders, false, "GetSelectedTables", u".", "HALVO.ORDERS " },
    { "OneTableTablesColumns", Pick::Orders, false, "GetSelectedTablesColumns", u".",
        "HALVO.ORDERS.ORDER_ID HALVO.ORDERS.AMOUNT " },
    { "TwoTablesColumns", Pick::OrdersAndCustomersName, false, "GetSelectedColumns", u".",
        "HALVO.ORDERS.ORDER_ID HALVO.ORDERS.AMOUNT HALVO.CUSTOMERS.NAME " },
    { "TwoTablesColumnsEmptyDelim", Pick::OrdersAndCustomersName, false, "GetSelectedColumns", u"",
        "HALVOORDERSORDER_ID HALVOORDERSAMOUNT HALVOCUSTOMERSNAME " },
    { "TwoTablesTables", Pick::OrdersAndCustomersName, false, "GetSelectedTables", u",",
        "HALVO,ORDERS HALVO,CUSTOMERS " },
    { "TwoTablesTablesColumns", Pick::OrdersAndCustomersName, false, "GetSelectedTablesColumns", u".",
        "HALVO.ORDERS.ORDER_ID HALVO.ORDERS.AMOUNT HALVO.CUSTOMERS.CUST_ID HALVO.CUSTOMERS.NAME " },
    { "TwoTablesMultiCharacterDelim", Pick::OrdersAndCustomersName, false, "GetSelectedTables", u" :: ",
        "HALVO :: ORDERS HALVO :: CUSTOMERS " },
    { "OneTableSelectList", Pick::Orders, false, "GetSelectStatement", {}, "ORDER_ID, AMOUNT" },
    { "OneTableStatement", Pick::Orders, false, "GetSQLStatement", {}, "SELECT ORDER_ID, AMOUNT FROM HALVO.ORDERS" },
    { "TwoTablesSelectList", Pick::OrdersAndCustomersName, false, "GetSelectStatement", {},
        "HALVO.ORDERS.ORDER_ID HALVO_ORDERS_ORDER_ID, HALVO.ORDERS.AMOUNT HALVO_ORDERS_AMOUNT, "
        "HALVO.CUSTOMERS.NAME HALVO_CUSTOMERS_NAME" },
    { "TwoTablesStatement", Pick::OrdersAndCustomersName, false, "GetSQLStatement", {},
        "SELECT HALVO.ORDERS.ORDER_ID HALVO_ORDERS_ORDER_ID, HALVO.ORDERS.AMOUNT HALVO_ORDERS_AMOUNT, "
        "HALVO.CUSTOMERS.NAME HALVO_CUSTOMERS_NAME FROM HALVO.ORDERS, HALVO.CUSTOMERS" },
    { "MasterModeStatement", Pick::OrdersIdOnly, true, "GetSQLStatement", {},
        "SELECT HALVO.ORDERS.ORDER_ID HALVO_ORDERS_ORDER_ID FROM HALVO.ORDERS" },
    { "MasterModeColumns", Pick::OrdersIdOnly, true, "GetSelectedColumns", u".", "HALVO.ORDERS.ORDER_ID " },
    { "NothingColumns", Pick::Nothing, false, "GetSelectedColumns", u".", "" },
    { "NothingTables", Pick::Nothing, false, "GetSelectedTables", u".", "" },
    { "NothingTablesColumns", Pick::Nothing, false, "GetSelectedTablesColumns", u".", "" },
    { "NothingPackage", Pick::Nothing, false, "GetSelectedPackage", {}, "" },
    { "NothingStoredProcedure", Pick::Nothing, false, "GetSelectedStoredProcedure", {}, "" },
    { "NothingSelectList", Pick::Nothing, false, "GetSelectStatement", {}, "" },
    { "NothingStatement", Pick::Nothing, false, "GetSQLStatement", {}, "" },
    { "NothingStatementMasterMode", Pick::Nothing, true, "GetSQLStatement", {}, "" },
};

INSTANTIATE_TEST_SUITE_P(Output, WorkedExample, ::testing::ValuesIn(kExamples), CaseName());

// Every output method of the schema tree, with the delim it is called with.
const std::vector<std::pair<std::string, std::optional<std::u16string>>> kMethods = {
    { "GetSelectedColumns", u"." },
    { "GetSelectedTables", u"." },
    { "GetSelectedTablesColumns", u"." },
    { "GetSelectStatement", std::nullopt },
    { "GetSQLStatement", std::nullopt },
    { "GetSelectedPackage", std::nullopt },
    { "GetSelectedStoredProcedure", std::nullopt },
};

// The scan must stop at the last real node even when the bound promises more, so the results
// recorded with the true count are compared with those under a larger one. 32767 is the largest
// value the bound's type can hold.
TEST_F(Output, ABoundPastTheLastNodeChangesNoResult)
{
    pick(Pick::OrdersAndCustomersName);
    std::vector<std::string> exact;
    for (const auto& [method, delim] : kMethods)
        exact.push_back(call(method, delim));
    for (std::int16_t bound : { std::int16_t { 100 }, std::int16_t { 32767 } }) {
        NodeCountProbe::set(*view, bound);
        for (std::size_t i = 0; i < kMethods.size(); ++i)
            EXPECT_EQ(call(kMethods[i].first, kMethods[i].second), exact[i]) << kMethods[i].first << " " << bound;
    }
}

// Zero and a negative bound both mean an empty scan: the result is empty text, not an error,
// although nodes are ticked.
TEST_F(Output, ABoundBelowOneVisitsNothing)
{
    pick(Pick::OrdersAndCustomersName);
    for (std::int16_t bound : { std::int16_t { 0 }, std::int16_t { -5 } }) {
        NodeCountProbe::set(*view, bound);
        for (const auto& [method, delim] : kMethods)
            EXPECT_EQ(call(method, delim), "") << method;
    }
}

// A node a host put at the top level itself, with a child or none, between the columns of ORDERS
// and those of CUSTOMERS: GetSelectedTablesColumns stops there at a column without a table or
// without an owner, and reads on past anything else.
struct TopLevelNode {
    const char* name;
    // The tag says what kind of node it is, and the image key whether it is selected. They are set
    // separately so that a case can combine them freely.
    const char16_t* tag;
    const char16_t* image;
    // The child's tag and text; no child where the tag is null.
    const char16_t* child_tag;
    const char16_t* child_text;
    // True where the scan stops at this node or its child, so that CUSTOMERS' columns, which come
    // later, are missing from the result.
    bool ends_scan;
};

class HostNode : public Output, public ::testing::WithParamInterface<TopLevelNode> { };

// The order of the steps places the added node. Clicking ORDERS loads its columns first, HOST is
// appended behind them, and clicking CUSTOMERS then appends its columns after HOST. A scan that
// ends at HOST therefore returns the two columns of ORDERS and nothing else.
TEST_P(HostNode, EndsTheColumnsOfSelectedTablesOnlyWhereAColumnLacksItsTable)
{
    const auto& added = GetParam();
    click(kOrders);
    // Added without a parent, so the node stands beside the root and has no owner above it.
    auto node = tree().nodes().add({ .text = u"HOST", .image = added.image });
    node->set_tag(added.tag);
    if (added.child_tag)
        tree().nodes().add(*node, widgets::tvwChild, { .text = added.child_text })->set_tag(added.child_tag);
    click(kCustomers);
    // Nodes added directly to the tree are not counted by the control. Without this the bound
    // would fall short and the scan would miss CUSTOMERS' last columns for the wrong reason.
    NodeCountProbe::set(*view, tree().nodes().count());
    std::string orders = "HALVO.ORDERS.ORDER_ID HALVO.ORDERS.AMOUNT ";
    EXPECT_EQ(call("GetSelectedTablesColumns", u"."),
        added.ends_scan ? orders : orders + "HALVO.CUSTOMERS.CUST_ID HALVO.CUSTOMERS.NAME ");
}

// Two cases end the scan: a column with no table above it, and a column whose selected table has
// no owner above it. The others pass because the missing owner is never needed: there is no
// column, the table is not selected, the child is not a column, or its text marks it as a
// placeholder.
const TopLevelNode kTopLevelNodes[] = {
    { "Column", u"pCol", u"Table", nullptr, nullptr, true },
    { "SelectedTable", u"Table", u"SelTable", nullptr, nullptr, false },
    { "ColumnOfSelectedTable", u"Table", u"rSelTable", u"Col", u"X", true },
    { "PlaceholderOfSelectedTable", u"Table", u"SelTable", u"Col", u"DUMNOD", false },
    { "ColumnOfUnselectedTable", u"Table", u"Table", u"Col", u"X", false },
    { "OtherChildOfSelectedTable", u"Table", u"SelTable", u"Table", u"X", false },
};

INSTANTIATE_TEST_SUITE_P(Output, HostNode, ::testing::ValuesIn(kTopLevelNodes), CaseName());

TEST_F(Output, ABoundInsideTheTreeKeepsWholeItemsOnly)
{
    pick(Pick::OrdersAndCustomersName);
    // Up to ORDERS' first column: both table nodes, but only that one column.
    auto orders_id = at("Tarvex DB/HALVO/ORDERS/ORDER_ID")->index();
    ASSERT_GT(orders_id, at(kCustomers)->index());
    NodeCountProbe::set(*view, orders_id);
    EXPECT_EQ(call("GetSelectedColumns", u"."), "HALVO.ORDERS.ORDER_ID ");
    // Both tables lie within the bound, so the name is qualified and the FROM list has both,
    // although no column of CUSTOMERS is reached.
    EXPECT_EQ(call("GetSQLStatement"),
        "SELECT HALVO.ORDERS.ORDER_ID HALVO_ORDERS_ORDER_ID FROM HALVO.ORDERS, HALVO.CUSTOMERS");
}

TEST_F(Output, ResultsFollowTheOrderInWhichNodesWereLoaded)
{
    // CUSTOMERS' columns are loaded first and so get the lower indexes. Both table nodes were
    // loaded on connecting, with ORDERS first, so the table list and the FROM list keep that order
    // whatever the clicks.
    click(kCustomers);
    click(kOrders);
    EXPECT_EQ(call("GetSelectedColumns", u"."),
        "HALVO.CUSTOMERS.CUST_ID HALVO.CUSTOMERS.NAME HALVO.ORDERS.ORDER_ID HALVO.ORDERS.AMOUNT ");
    EXPECT_EQ(call("GetSelectedTables", u"."), "HALVO.ORDERS HALVO.CUSTOMERS ");
    EXPECT_EQ(call("GetSQLStatement"),
        "SELECT HALVO.CUSTOMERS.CUST_ID HALVO_CUSTOMERS_CUST_ID, HALVO.CUSTOMERS.NAME HALVO_CUSTOMERS_NAME, "
        "HALVO.ORDERS.ORDER_ID HALVO_ORDERS_ORDER_ID, HALVO.ORDERS.AMOUNT HALVO_ORDERS_AMOUNT "
        "FROM HALVO.ORDERS, HALVO.CUSTOMERS");
}

TEST_F(Output, AnotherOwnersTableCountsLikeAnyTable)
{
    expand("Tarvex DB/SCOTT");
    click("Tarvex DB/SCOTT/EMP");
    EXPECT_EQ(call("GetSelectedColumns", u"."), "EMPNO ENAME DEPTNO SAL ");
    EXPECT_EQ(call("GetSelectedTables", u"."), "SCOTT.EMP ");
    // This method answers a bare name, with no owner and no trailing space. Once a column of
    // SCOTT's ORDERS is ticked as well, the answer is ORDERS alone, not both names.
    EXPECT_EQ(call("GetSelectedStoredProcedure"), "EMP");
    expand("Tarvex DB/SCOTT/ORDERS");
    click("Tarvex DB/SCOTT/ORDERS/NOTE");
    EXPECT_EQ(call("GetSelectedStoredProcedure"), "ORDERS");
    EXPECT_EQ(call("GetSelectedTablesColumns", u"."),
        "SCOTT.EMP.EMPNO SCOTT.EMP.ENAME SCOTT.EMP.DEPTNO SCOTT.EMP.SAL SCOTT.ORDERS.ORDER_ID SCOTT.ORDERS.NOTE ");
    EXPECT_EQ(call("GetSelectStatement"),
        "SCOTT.EMP.EMPNO SCOTT_EMP_EMPNO, SCOTT.EMP.ENAME SCOTT_EMP_ENAME, SCOTT.EMP.DEPTNO SCOTT_EMP_DEPTNO, "
        "SCOTT.EMP.SAL SCOTT_EMP_SAL, SCOTT.ORDERS.NOTE SCOTT_ORDERS_NOTE");
}

// Tables are told apart by owner and name. Counting by name alone would find one table here and
// give bare column names, with nothing to show which ORDERS a column belongs to.
TEST_F(Output, EqualTableNamesUnderTwoUsersAreTwoTables)
{
    expand("Tarvex DB/SCOTT");
    click(kOrders);
    expand("Tarvex DB/SCOTT/ORDERS");
    click("Tarvex DB/SCOTT/ORDERS/NOTE");
    EXPECT_EQ(call("GetSelectedTables", u"."), "HALVO.ORDERS SCOTT.ORDERS ");
    EXPECT_EQ(call("GetSelectedColumns", u"."), "HALVO.ORDERS.ORDER_ID HALVO.ORDERS.AMOUNT SCOTT.ORDERS.NOTE ");
}

TEST_F(Output, ATableWithoutColumnsIsNamedOnlyInTheFromList)
{
    db->set_tables(u"HALVO", { u"ORDERS", u"CUSTOMERS", u"EMPTY" });
    // The fixture has already connected and loaded HALVO's tables, so the new table appears only
    // after connecting again.
    connect(u"HALVO");
    click("Tarvex DB/HALVO/EMPTY");
    EXPECT_EQ(call("GetSelectedTables", u"."), "HALVO.EMPTY ");
    EXPECT_EQ(call("GetSelectedTablesColumns", u"."), "");
    // Without a single column there is no select list, and the whole statement stays empty instead
    // of naming just the table.
    EXPECT_EQ(call("GetSQLStatement"), "");
    click("Tarvex DB/HALVO/ORDERS");
    // EMPTY adds no column but still counts as a second table, which is why the names of ORDERS
    // are qualified.
    EXPECT_EQ(call("GetSQLStatement"),
        "SELECT HALVO.ORDERS.ORDER_ID HALVO_ORDERS_ORDER_ID, HALVO.ORDERS.AMOUNT HALVO_ORDERS_AMOUNT "
        "FROM HALVO.ORDERS, HALVO.EMPTY");
}

TEST_F(Output, NamesAreTakenAsTheNodesShowThem)
{
    // This works without reconnecting, because the columns of ORDERS are not read until the node
    // is expanded.
    db->set_columns(u"HALVO", u"ORDERS", { u"Order Date", u"id", u"Ünï" });
    expand(kOrders);
    click("Tarvex DB/HALVO/ORDERS/Order Date");
    click("Tarvex DB/HALVO/ORDERS/Ünï");
    // Spaces, case and non-ASCII letters pass into the statement unchanged, and no quotes are
    // added. The column id is absent because it was not ticked.
    EXPECT_EQ(call("GetSQLStatement"), "SELECT Order Date, Ünï FROM HALVO.ORDERS");
}

// Aliases stay unique within 63 bytes: one cut to that length, or one whose parts hold "_" so that
// it reads like another's, is numbered apart; a database without QuotedName keeps every name.
TEST_F(Output, AliasesStayUniqueWithinTheIdentifierLength)
{
    const String long_name = u"T" + String(70, u'X');
    db->set_users({ u"A_B", u"A" });
    db->set_tables(u"A_B", { u"C" });
    db->set_tables(u"A", { u"B_C", long_name + u"1", long_name + u"2" });
    for (const auto& [owner, table] : std::vector<std::pair<String, String>> {
             { u"A_B", u"C" }, { u"A", u"B_C" }, { u"A", long_name + u"1" }, { u"A", long_name + u"2" } })
        db->set_columns(owner, table, { u"D" });
    connect(u"A");
    for (const auto& path : { "Tarvex DB/A_B/C", "Tarvex DB/A/B_C" }) {
        expand(std::string(path).substr(0, std::string(path).rfind('/')));
        click(path);
    }
    click("Tarvex DB/A/" + to_utf8(long_name) + "1");
    click("Tarvex DB/A/" + to_utf8(long_name) + "2");
    auto cut = "A_" + to_utf8(long_name).substr(0, 61);
    EXPECT_EQ(call("GetSelectStatement"),
        "A_B.C.D A_B_C_D, A.B_C.D A_B_C_D_2, A." + to_utf8(long_name) + "1.D " + cut + ", A." + to_utf8(long_name)
            + "2.D " + cut.substr(0, 61) + "_2");
}

TEST_F(Output, AFullTreeIsScannedToItsLastNode)
{
    // The root and two nodes for each user: 32767 nodes, the most the tree holds.
    std::vector<String> users;
    for (int i = 1; i <= 16383; ++i)
        users.push_back(u"U" + from_utf8(std::to_string(i)));
    db->set_users(users);
    ASSERT_EQ(connect(u"NOBODY"), "");
    ASSERT_EQ(view->node_count(), 32767);
    // The last node has index 32767, the largest 16-bit value. A scan whose 16-bit index stepped
    // beyond it would overflow, so the error number has to stay 0.
    for (const auto& [method, delim] : kMethods)
        EXPECT_EQ(error_of([&] { call(method, delim); }), 0) << method;
}

TEST_F(Output, OutputMethodsChangeNothing)
{
    pick(Pick::OrdersAndCustomersName);
    auto before = dump();
    for (const auto& [method, delim] : kMethods)
        call(method, delim);
    // The dump is compared as a whole, so a method that loaded, ticked or removed a node on its
    // way would show up here.
    EXPECT_EQ(dump(), before);
    EXPECT_EQ(view->node_count(), tree().nodes().count());
}

// A table or a column that is really called DUMNOD reads as a placeholder: ticked or not, the
// node is left out of every output (the table here has no columns of its own).
class PlaceholderNamed : public Output {
public:
    // The base constructor has already connected with the sample data, so the new names need a
    // second connect before they can be clicked.
    PlaceholderNamed()
    {
        db->set_users({ u"HALVO" });
        db->set_tables(u"HALVO", { u"DUMNOD", u"ORDERS" });
        db->set_columns(u"HALVO", u"ORDERS", { u"ORDER_ID", u"DUMNOD" });
        connect(u"HALVO");
        click("Tarvex DB/HALVO/DUMNOD");
        click(kOrders);
        expand(kOrders);
    }
};

TEST_F(PlaceholderNamed, TicksButIsLeftOutOfTheOutputs)
{
    // Both nodes must really be ticked first. Otherwise their absence from the outputs would prove
    // nothing about the name.
    ASSERT_EQ(at("Tarvex DB/HALVO/DUMNOD")->image_key(), u"SelTable");
    ASSERT_EQ(at("Tarvex DB/HALVO/ORDERS/DUMNOD")->image_key(), u"SelCol");
    EXPECT_EQ(call("GetSelectedTables", u"."), "HALVO.ORDERS ");
    EXPECT_EQ(call("GetSelectedColumns", u"."), "ORDER_ID ");
    EXPECT_EQ(call("GetSelectedTablesColumns", u"."), "HALVO.ORDERS.ORDER_ID ");
    // ORDER_ID comes out bare, so the table called DUMNOD is not counted as a second selected
    // table either.
    EXPECT_EQ(call("GetSQLStatement"), "SELECT ORDER_ID FROM HALVO.ORDERS");
}

}
}
