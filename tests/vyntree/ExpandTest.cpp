/*
 * Expands user, table and package nodes and checks which queries run and which keys the new nodes
 * get. Expanding a user loads the tables; expanding a table reads its constraints first and then
 * its columns, and in both cases the placeholder gives way to the result. One set of cases covers
 * how the connected user and the DBA role decide the form of the keys, another how constraint rows
 * mark columns. The other tests cover repeated expansion, empty and failed loads, and a node that
 * loads nothing.
 */
#include "Support.h"

#include "tarvex/ServerErrors.h"

namespace vyn::vyntree::test {
namespace {

namespace server_error = tarvex::server_error;
using Messages = std::vector<std::string>;

class Expand : public ControlTest {
public:
    Expand() { seed_sample(*db); }

    // ConnectToTarvex as `user` (the login accepts any case).
    void connect_as(const String& user)
    {
        // Registered as HALVO, while the view keeps the name as it was typed. That difference
        // decides the keys in the case with a lower-case user.
        registry.accept_login(u"SAMPLE", u"HALVO", u"pw", db);
        view->put_DatabaseAlias(u"SAMPLE");
        view->put_username(user);
        view->put_Password(u"pw");
        ASSERT_EQ(view->ConnectToTarvex(), Variant());
    }
};

// Which form a user's tables and their columns get, by who is connected and how.
struct KeyRule {
    const char* name;
    // This is how the case connects: by login, which leaves the name as typed and reads no roles,
    // or by passing the database, which does both differently.
    std::function<void(Expand&)> connect;
    const char* table;
    std::string expected;
};

class TableKeys : public Expand, public ::testing::WithParamInterface<KeyRule> { };

TEST_P(TableKeys, FollowTheConnectedUserAndTheDbaRole)
{
    GetParam().connect(*this);
    std::string table = GetParam().table;
    // Cutting at the last slash turns "Tarvex DB/HALVO/ORDERS" into "Tarvex DB/HALVO". The owner
    // has to be expanded first, because the table node does not exist before.
    expand(table.substr(0, table.rfind('/')));
    expand(table);
    EXPECT_EQ(keys(table), GetParam().expected);
}

// The keys carry an r unless the owner equals the connected name exactly or the user is a DBA. A
// login as "halvo" therefore gets rTable even for HALVO's own ORDERS, while a passed "scott" is
// found as SCOTT and gets the plain form.
const KeyRule kKeyRules[] = {
    { "OwnTables", [](Expand& t) { t.connect_as(u"HALVO"); }, "Tarvex DB/HALVO/ORDERS",
        "ORDERS=Table ORDER_ID=pCol AMOUNT=Col" },
    { "UserNameInAnotherCase", [](Expand& t) { t.connect_as(u"halvo"); }, "Tarvex DB/HALVO/ORDERS",
        "ORDERS=rTable ORDER_ID=rpCol AMOUNT=rCol" },
    { "AnotherOwnersTables", [](Expand& t) { t.connect_as(u"HALVO"); }, "Tarvex DB/SCOTT/EMP",
        "EMP=rTable EMPNO=rpCol ENAME=rCol DEPTNO=rfCol SAL=rcCol" },
    { "AnotherOwnersTablesAsDba",
        [](Expand& t) {
            // The role is set before connecting, because the connect reads it, and SCOTT's tables
            // are loaded only afterwards.
            t.db->set_roles(u"HALVO", { u"DBA" });
            t.connect(u"halvo");
        },
        "Tarvex DB/SCOTT/EMP", "EMP=Table EMPNO=pCol ENAME=Col DEPTNO=fCol SAL=cCol" },
    { "PassedUsersOwnTables", [](Expand& t) { t.connect(u"scott"); }, "Tarvex DB/SCOTT/EMP",
        "EMP=Table EMPNO=pCol ENAME=Col DEPTNO=fCol SAL=cCol" },
};

INSTANTIATE_TEST_SUITE_P(Expand, TableKeys, ::testing::ValuesIn(kKeyRules), CaseName());

// The marker of a column comes from the first constraint row that names it exactly.
struct MarkerCase {
    const char* name;
    // Each pair is a column name and a constraint type, in the order in which the rows are
    // returned.
    std::vector<std::pair<String, String>> constraints;
    std::string own;
    std::string other;
};

class Markers : public Expand, public ::testing::WithParamInterface<MarkerCase> { };

TEST_P(Markers, ComeFromTheFirstMatchingConstraintRow)
{
    db->set_users({ u"HALVO", u"SCOTT" });
    db->set_tables(u"HALVO", { u"T" });
    db->set_tables(u"SCOTT", { u"T" });
    // Both users get the same table and constraints, so one list of rows is checked in the plain
    // form and in the r form.
    for (const auto* owner : { u"HALVO", u"SCOTT" }) {
        db->set_columns(owner, u"T", { u"A", u"B", u"C", u"D" });
        db->set_constraints(owner, u"T", GetParam().constraints);
    }
    connect(u"HALVO");
    expand("Tarvex DB/HALVO/T");
    // Connecting has already opened HALVO, but SCOTT still needs this step before its table can be
    // reached.
    expand("Tarvex DB/SCOTT");
    expand("Tarvex DB/SCOTT/T");
    EXPECT_EQ(keys("Tarvex DB/HALVO/T"), GetParam().own);
    EXPECT_EQ(keys("Tarvex DB/SCOTT/T"), GetParam().other);
}

// P gives p, R gives f and C gives c. The search stops at the first row that names the column,
// whatever its type: with U before P, column B stays Col, and with R, P, C column A becomes fCol.
// Neither "d" nor "D " matches D, and rows for X and Y do not keep the third row from marking D.
const MarkerCase kMarkers[] = {
    { "NoConstraints", {}, "T=Table A=Col B=Col C=Col D=Col", "T=rTable A=rCol B=rCol C=rCol D=rCol" },
    { "OneOfEach", { { u"A", u"P" }, { u"B", u"R" }, { u"C", u"C" } }, "T=Table A=pCol B=fCol C=cCol D=Col",
        "T=rTable A=rpCol B=rfCol C=rcCol D=rCol" },
    { "PrimaryRowFirst", { { u"A", u"P" }, { u"A", u"R" } }, "T=Table A=pCol B=Col C=Col D=Col",
        "T=rTable A=rpCol B=rCol C=rCol D=rCol" },
    { "ForeignRowFirst", { { u"A", u"R" }, { u"A", u"P" }, { u"A", u"C" } }, "T=Table A=fCol B=Col C=Col D=Col",
        "T=rTable A=rfCol B=rCol C=rCol D=rCol" },
    { "OtherTypeIsNoMarker", { { u"B", u"U" }, { u"B", u"P" } }, "T=Table A=Col B=Col C=Col D=Col",
        "T=rTable A=rCol B=rCol C=rCol D=rCol" },
    { "NamesCompareExactly", { { u"d", u"P" }, { u"D ", u"R" } }, "T=Table A=Col B=Col C=Col D=Col",
        "T=rTable A=rCol B=rCol C=rCol D=rCol" },
    { "LastRowCounts", { { u"X", u"P" }, { u"Y", u"R" }, { u"D", u"C" } }, "T=Table A=Col B=Col C=Col D=cCol",
        "T=rTable A=rCol B=rCol C=rCol D=rcCol" },
};

INSTANTIATE_TEST_SUITE_P(Expand, Markers, ::testing::ValuesIn(kMarkers), CaseName());

TEST_F(Expand, EveryNameIsBoundInUpperCaseAndTheConstraintsComeFirst)
{
    db->set_users({ u"Mixed" });
    // The data is stored under upper-case names because the queries bind them that way, while the
    // tree shows the names as the catalog spells them.
    db->set_tables(u"MIXED", { u"Lower's" });
    db->set_columns(u"MIXED", u"LOWER'S", { u"c" });
    // NOBODY is not among the users, so the connect opens no node and the first table query comes
    // from the expansion below.
    connect(u"NOBODY");
    db->take_queries();
    expand("Tarvex DB/Mixed");
    expand("Tarvex DB/Mixed/Lower's");
    EXPECT_EQ(keys("Tarvex DB/Mixed/Lower's"), "Lower's=rTable c=rCol");
    auto queries = db->take_queries();
    ASSERT_EQ(queries.size(), 3u);
    EXPECT_EQ(queries[0].query, Query::Tables);
    EXPECT_EQ(queries[0].filter.at("owner"), u"MIXED");
    EXPECT_EQ(queries[1].query, Query::Constraints);
    EXPECT_EQ(queries[2].query, Query::Columns);
    for (const auto& query : { queries[1], queries[2] }) {
        EXPECT_EQ(query.filter.at("owner"), u"MIXED");
        EXPECT_EQ(query.filter.at("table_name"), u"LOWER'S");
    }
    for (const auto& query : queries) {
        // Both the spelling in the tree and the upper-case form are searched for, so a name put
        // into the SQL text in either way is noticed.
        for (const auto* name : { u"MIXED", u"Mixed", u"LOWER", u"Lower" })
            EXPECT_EQ(query.sql.find(name), String::npos) << to_utf8(query.sql);
    }
}

TEST_F(Expand, ALoadedNodeIsNeverQueriedAgain)
{
    connect(u"HALVO");
    expand("Tarvex DB/HALVO/ORDERS");
    // Clears the queries of the first load. Whatever is recorded from here on would come from
    // opening a node again.
    db->take_queries();
    collapse("Tarvex DB/HALVO/ORDERS");
    expand("Tarvex DB/HALVO/ORDERS");
    collapse("Tarvex DB/HALVO");
    expand("Tarvex DB/HALVO");
    collapse("Tarvex DB");
    expand("Tarvex DB");
    EXPECT_TRUE(db->queries().empty());
    EXPECT_EQ(keys("Tarvex DB/HALVO/ORDERS"), "ORDERS=Table ORDER_ID=pCol AMOUNT=Col");
    EXPECT_TRUE(site.messages.empty());
}

TEST_F(Expand, AUserWithoutTablesIsQueriedEachTime)
{
    db->set_users({ u"EMPTY" });
    connect(u"NOBODY");
    expand("Tarvex DB/EMPTY");
    EXPECT_EQ(at("Tarvex DB/EMPTY")->children(), 0);
    // The root and the user are left: the placeholder has been taken out and no table has come in.
    EXPECT_EQ(view->node_count(), 2);
    collapse("Tarvex DB/EMPTY");
    expand("Tarvex DB/EMPTY");
    // An empty result is not remembered as loaded. That is what lets the table LATE, added
    // afterwards, appear on the next expansion.
    EXPECT_EQ(db->count(Query::Tables), 2);
    db->set_tables(u"EMPTY", { u"LATE" });
    collapse("Tarvex DB/EMPTY");
    expand("Tarvex DB/EMPTY");
    EXPECT_EQ(keys("Tarvex DB/EMPTY"), "EMPTY=User LATE=rTable");
    // The root, the user, LATE and the placeholder under LATE make four.
    EXPECT_EQ(view->node_count(), 4);
    EXPECT_TRUE(site.messages.empty());
}

TEST_F(Expand, AFailingQueryShowsOneMessageAndKeepsWhatWasDone)
{
    connect(u"HALVO");
    db->fail_query(Query::Columns, server_error::no_privilege);
    expand("Tarvex DB/HALVO/ORDERS");
    EXPECT_EQ(site.take_messages(), Messages { "VB:3007 " + std::string(fake::kInjectedFailure) });
    EXPECT_EQ(at("Tarvex DB/HALVO/ORDERS")->children(), 0);
    // The view's own count has to agree with the tree even after a load that removed the
    // placeholder and then failed.
    EXPECT_EQ(view->node_count(), tree().nodes().count());
}

TEST_F(Expand, ANodeThatIsNeitherUserNorTableLoadsNothingInSchemaMode)
{
    db->set_packages({ u"PAYROLL" });
    view->put_StoredProcedure(true);
    connect(u"HALVO");
    // The package node was created in stored procedure mode and is expanded in schema mode. It
    // loses its placeholder, but nothing is queried or described.
    view->put_StoredProcedure(false);
    db->take_queries();
    expand("Tarvex DB/PAYROLL");
    EXPECT_EQ(at("Tarvex DB/PAYROLL")->children(), 0);
    EXPECT_TRUE(db->queries().empty());
    EXPECT_TRUE(db->described().empty());
    EXPECT_TRUE(site.messages.empty());
}

}
}
