/*
 * Clicks nodes of the tree and compares the keys of the tables and columns afterwards. The fixture
 * fills the fake database before it connects, and open() then loads the table lists of both users,
 * while the columns of a table are loaded by the first click or expansion. One table of cases
 * covers what a click does to the table it concerns, the other what master-table mode clears
 * elsewhere. The remaining tests deal with loads that fail or find nothing and with the previous
 * target, whose state depends on the order of clicks and mode changes.
 */
#include "Support.h"

#include "tarvex/ServerErrors.h"

namespace vyn::vyntree::test {
namespace {

using Messages = std::vector<std::string>;

// A path joins the texts of the nodes from the root down. It tells the two ORDERS tables apart,
// although both nodes show the same text.
constexpr std::string_view kOrders = "Tarvex DB/HALVO/ORDERS";
constexpr std::string_view kCustomers = "Tarvex DB/HALVO/CUSTOMERS";
constexpr std::string_view kEmp = "Tarvex DB/SCOTT/EMP";
constexpr std::string_view kScottOrders = "Tarvex DB/SCOTT/ORDERS";

// Builds the path of a column: kOrders with "AMOUNT" gives "Tarvex DB/HALVO/ORDERS/AMOUNT".
std::string under(std::string_view table, std::string_view column)
{
    return std::string(table) + "/" + std::string(column);
}

class Click : public ControlTest {
public:
    Click()
    {
        seed_sample(*db);
        // EMPTY gets no columns, for the test of a load that finds none. It is the last table in
        // HALVO's list, as the expected text of the user row shows.
        db->set_tables(u"HALVO", { u"ORDERS", u"CUSTOMERS", u"EMPTY" });
    }

    // Connects as `user` and opens SCOTT too, so that every table node is there.
    void open(const String& user = u"HALVO")
    {
        // Connecting opens just the node of the user who connects, and the paths below work only
        // for nodes that are loaded. With HALVO it is SCOTT that is still closed, with SCOTT it is
        // HALVO, so both are expanded.
        connect(user);
        expand("Tarvex DB/SCOTT");
        expand("Tarvex DB/HALVO");
    }
};

// One row of what a click does: the clicks before, the click, and the keys of the table it
// concerns (the table and its columns) afterwards.
struct ClickCase {
    const char* name;
    const char16_t* user;
    // Played in order before the tested click, to bring the table into its starting state.
    std::vector<std::string> before;
    std::string clicked;
    std::string_view table;
    // Pairs of text and key, the table first and then its columns. In a key, r marks a table of
    // another owner, p, f and c the primary, foreign and check constraint markers, and Sel a
    // selected node. So rpSelCol is a selected primary key column in another user's table.
    std::string expected;
};

class ClickRow : public Click, public ::testing::WithParamInterface<ClickCase> { };

TEST_P(ClickRow, SwapsKeysAndBringsTheTableInLine)
{
    const auto& row = GetParam();
    open(row.user);
    play(row.before);
    // Read after the preparing clicks and just before the tested one. A click may load columns,
    // but it must not open or close the table.
    bool expanded = at(row.table)->expanded();
    click(row.clicked);
    EXPECT_EQ(keys(row.table), row.expected);
    EXPECT_EQ(at(row.table)->expanded(), expanded);
}

// Two clicks on a table select and then clear it, which leaves its columns loaded with nothing
// selected; several rows start that way. Selection follows the columns: after ORDERS and ORDER_ID
// only AMOUNT is still selected, so a click on AMOUNT clears the last column and the table with
// it. With both columns selected, the same click leaves the table selected because ORDER_ID
// remains. A click on a table selected through a single column clears both.
const ClickCase kClickRows[] = {
    { "RootChangesNothing", u"HALVO", {}, "Tarvex DB", "Tarvex DB", "Tarvex DB=DB HALVO=User SCOTT=User" },
    { "UserChangesNothing", u"HALVO", {}, "Tarvex DB/HALVO", "Tarvex DB/HALVO",
        "HALVO=User ORDERS=Table CUSTOMERS=Table EMPTY=Table" },
    { "NeverOpenedTableIsSelectedWithItsColumns", u"HALVO", {}, std::string(kOrders), kOrders,
        "ORDERS=SelTable ORDER_ID=pSelCol AMOUNT=SelCol" },
    { "SelectedTableIsCleared", u"HALVO", { std::string(kOrders) }, std::string(kOrders), kOrders,
        "ORDERS=Table ORDER_ID=pCol AMOUNT=Col" },
    { "OtherOwnersTableIsSelected", u"HALVO", {}, std::string(kEmp), kEmp,
        "EMP=rSelTable EMPNO=rpSelCol ENAME=rSelCol DEPTNO=rfSelCol SAL=rcSelCol" },
    { "OtherOwnersTableIsCleared", u"HALVO", { std::string(kEmp) }, std::string(kEmp), kEmp,
        "EMP=rTable EMPNO=rpCol ENAME=rCol DEPTNO=rfCol SAL=rcCol" },
    { "OwnTableWithEveryMarker", u"SCOTT", {}, std::string(kEmp), kEmp,
        "EMP=SelTable EMPNO=pSelCol ENAME=SelCol DEPTNO=fSelCol SAL=cSelCol" },
    { "OwnTableWithEveryMarkerCleared", u"SCOTT", { std::string(kEmp) }, std::string(kEmp), kEmp,
        "EMP=Table EMPNO=pCol ENAME=Col DEPTNO=fCol SAL=cCol" },
    { "ColumnSelectsItsTable", u"HALVO", { std::string(kOrders), std::string(kOrders) }, under(kOrders, "AMOUNT"),
        kOrders, "ORDERS=SelTable ORDER_ID=pCol AMOUNT=SelCol" },
    { "OtherOwnersColumnSelectsItsTable", u"HALVO", { std::string(kEmp), std::string(kEmp) }, under(kEmp, "DEPTNO"),
        kEmp, "EMP=rSelTable EMPNO=rpCol ENAME=rCol DEPTNO=rfSelCol SAL=rcCol" },
    { "LastSelectedColumnClearsItsTable", u"HALVO", { std::string(kOrders), under(kOrders, "ORDER_ID") },
        under(kOrders, "AMOUNT"), kOrders, "ORDERS=Table ORDER_ID=pCol AMOUNT=Col" },
    { "OtherOwnersLastColumnClearsItsTable", u"HALVO", { std::string(kEmp), std::string(kEmp), under(kEmp, "SAL") },
        under(kEmp, "SAL"), kEmp, "EMP=rTable EMPNO=rpCol ENAME=rCol DEPTNO=rfCol SAL=rcCol" },
    { "OneOfTwoColumnsKeepsTheTable", u"HALVO", { std::string(kOrders) }, under(kOrders, "AMOUNT"), kOrders,
        "ORDERS=SelTable ORDER_ID=pSelCol AMOUNT=Col" },
    { "TableClickClearsSingleColumns", u"HALVO",
        { std::string(kOrders), std::string(kOrders), under(kOrders, "AMOUNT") }, std::string(kOrders), kOrders,
        "ORDERS=Table ORDER_ID=pCol AMOUNT=Col" },
    { "PlaceholderChangesNothing", u"HALVO", {}, under(kCustomers, "DUMNOD"), kCustomers, "CUSTOMERS=Table DUMNOD=" },
};

INSTANTIATE_TEST_SUITE_P(Click, ClickRow, ::testing::ValuesIn(kClickRows), CaseName());

TEST_F(Click, ATableWhoseLoadFoundNoColumnsIsNoTableAnyMore)
{
    open();
    click("Tarvex DB/HALVO/EMPTY");
    EXPECT_EQ(keys("Tarvex DB/HALVO/EMPTY"), "EMPTY=SelTable");
    // For ORDERS a second click clears the selection. Here it changes nothing, because the load
    // during the first click found no columns.
    click("Tarvex DB/HALVO/EMPTY");
    EXPECT_EQ(keys("Tarvex DB/HALVO/EMPTY"), "EMPTY=SelTable");
}

TEST_F(Click, AFailingColumnLoadShowsItsMessageAndTheClickGoesOn)
{
    open();
    // Set after open(), so the connection and the table lists load normally and the failure hits
    // the column query that the click starts.
    db->fail_query(Query::Columns, tarvex::server_error::busy);
    click(std::string(kOrders));
    EXPECT_EQ(site.take_messages(), Messages { "VB:3005 " + std::string(fake::kInjectedFailure) });
    // The table is selected although no column came in, and neither a placeholder nor a column is
    // left under it.
    EXPECT_EQ(keys(kOrders), "ORDERS=SelTable");
}

// Master-table mode: the clicks, then the keys of the tables whose selection the rule may clear.
struct MasterCase {
    const char* name;
    bool master;
    // A step made by opened() loads the columns without selecting them. That is why CUST_ID is
    // still Col after NAME has been clicked and become SelCol.
    std::vector<std::string> clicks;
    // Several tables can be listed, because the rule changes a table other than the one clicked.
    std::vector<std::pair<std::string_view, std::string>> expected;
};

class MasterTable : public Click, public ::testing::WithParamInterface<MasterCase> { };

TEST_P(MasterTable, KeepsOnlyTheLastTargetsSelection)
{
    const auto& row = GetParam();
    open();
    // Switched on after open() and before the first click, so the whole sequence runs in the same
    // mode.
    view->put_MasterTableSelection(row.master);
    play(row.clicks);
    for (const auto& [table, expected] : row.expected)
        EXPECT_EQ(keys(table), expected) << table;
}

// Targets are compared by their text: ORDERS of HALVO and ORDERS of SCOTT count as the same one,
// so neither clears the other. Clicks on the root, on a user or on a placeholder leave the
// previous target as it was in this mode, so the later click on NAME still clears ORDERS. In the
// row for the same table, two clicks leave ORDERS unselected and the two column clicks then select
// both columns, with no clearing in between.
const MasterCase kMasterCases[] = {
    { "ColumnOfAnotherTableClearsThePrevious", true,
        { std::string(kOrders), opened(kCustomers), under(kCustomers, "NAME") },
        { { kOrders, "ORDERS=Table ORDER_ID=pCol AMOUNT=Col" },
            { kCustomers, "CUSTOMERS=SelTable CUST_ID=Col NAME=SelCol" } } },
    { "AnotherTableNodeClearsThePrevious", true, { std::string(kOrders), std::string(kEmp) },
        { { kOrders, "ORDERS=Table ORDER_ID=pCol AMOUNT=Col" },
            { kEmp, "EMP=rSelTable EMPNO=rpSelCol ENAME=rSelCol DEPTNO=rfSelCol SAL=rcSelCol" } } },
    { "OtherOwnersPreviousIsCleared", true, { std::string(kEmp), std::string(kOrders) },
        { { kEmp, "EMP=rTable EMPNO=rpCol ENAME=rCol DEPTNO=rfCol SAL=rcCol" },
            { kOrders, "ORDERS=SelTable ORDER_ID=pSelCol AMOUNT=SelCol" } } },
    { "WithoutMasterModeBothStay", false, { std::string(kOrders), opened(kCustomers), under(kCustomers, "NAME") },
        { { kOrders, "ORDERS=SelTable ORDER_ID=pSelCol AMOUNT=SelCol" },
            { kCustomers, "CUSTOMERS=SelTable CUST_ID=Col NAME=SelCol" } } },
    { "TheSameTableIsNeverCleared", true,
        { std::string(kOrders), std::string(kOrders), under(kOrders, "AMOUNT"), under(kOrders, "ORDER_ID") },
        { { kOrders, "ORDERS=SelTable ORDER_ID=pSelCol AMOUNT=SelCol" } } },
    { "EqualTextsUnderTwoUsersAreOneTarget", true,
        { std::string(kOrders), opened(kScottOrders), under(kScottOrders, "NOTE") },
        { { kOrders, "ORDERS=SelTable ORDER_ID=pSelCol AMOUNT=SelCol" },
            { kScottOrders, "ORDERS=rSelTable ORDER_ID=rCol NOTE=rSelCol" } } },
    { "RootAndUserClicksKeepThePreviousTarget", true,
        { std::string(kOrders), "Tarvex DB", "Tarvex DB/HALVO", opened(kCustomers), under(kCustomers, "NAME") },
        { { kOrders, "ORDERS=Table ORDER_ID=pCol AMOUNT=Col" } } },
    { "AClickWithoutTargetKeepsThePreviousTarget", true,
        { std::string(kOrders), under(kCustomers, "DUMNOD"), opened(kCustomers), under(kCustomers, "NAME") },
        { { kOrders, "ORDERS=Table ORDER_ID=pCol AMOUNT=Col" } } },
};

INSTANTIATE_TEST_SUITE_P(Click, MasterTable, ::testing::ValuesIn(kMasterCases), CaseName());

TEST_F(Click, APreviousTargetThatIsNoneClearsNothing)
{
    open();
    click(std::string(kOrders));
    // Outside master-table mode a click without a target forgets the previous one.
    click(under(kCustomers, "DUMNOD"));
    // The order is the point of this test. Had the mode been on already, the placeholder click
    // would have kept ORDERS as the previous target and the click on NAME would clear it.
    view->put_MasterTableSelection(true);
    // The click on the placeholder loaded nothing, so CUSTOMERS has to be expanded before NAME
    // exists.
    expand(std::string(kCustomers));
    click(under(kCustomers, "NAME"));
    EXPECT_EQ(keys(kOrders), "ORDERS=SelTable ORDER_ID=pSelCol AMOUNT=SelCol");
}

TEST_F(Click, ThePlaceholderLeftByTheConnectIsNoPreviousTarget)
{
    // The connect leaves the last placeholder remembered; opening SCOTT takes it out of the tree.
    connect(u"HALVO");
    // connect() is used instead of open() because open() would expand SCOTT before the mode is on.
    view->put_MasterTableSelection(true);
    expand("Tarvex DB/SCOTT");
    click(std::string(kEmp));
    EXPECT_EQ(keys(kEmp), "EMP=rSelTable EMPNO=rpSelCol ENAME=rSelCol DEPTNO=rfSelCol SAL=rcSelCol");
    // A second target shows that the rule works normally once a real table has been clicked: EMP
    // is now the previous target and is cleared.
    click(std::string(kOrders));
    EXPECT_EQ(keys(kEmp), "EMP=rTable EMPNO=rpCol ENAME=rCol DEPTNO=rfCol SAL=rcCol");
}

}
}
