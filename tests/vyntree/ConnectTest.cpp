#include "Support.h"

#include "tarvex/Server.h"
#include "tarvex/ServerErrors.h"

namespace vyn::vyntree::test {
namespace {

namespace server_error = tarvex::server_error;
using Messages = std::vector<std::string>;

// The expected message when the view shows the standard text for an error number instead of the
// description that came with the error.
std::string standard_failure(std::int32_t number)
{
    return "VB:" + std::to_string(number) + " " + std::string(standard_message(number));
}

class Connect : public ControlTest {
protected:
    Connect()
    {
        seed_sample(*db);
        // The login hands out the same fake database that the tests inspect, so queries made after
        // a login can be read from db.
        registry.accept_login(u"SAMPLE", u"HALVO", u"secret", db);
        view->put_DatabaseAlias(u"SAMPLE");
        view->put_username(u"HALVO");
        view->put_Password(u"secret");
    }

    // An empty result means success and becomes an empty string, so success and error text can be
    // compared in the same way.
    std::string connect_to_tarvex()
    {
        auto result = view->ConnectToTarvex();
        return result.is_empty() ? std::string() : to_utf8(result.to_string());
    }
};

TEST_F(Connect, ConnectToTarvexListsTheUsersAndOpensNothing)
{
    EXPECT_EQ(connect_to_tarvex(), "");
    // A line holds the position, the text, the key in brackets and the tag in braces. Each user
    // has a DUMNOD child in place of the tables that are not loaded yet.
    EXPECT_EQ(dump(),
        "#1 Tarvex DB [DB] {Root}\n"
        "#2   HALVO [User] {User}\n"
        "#3     DUMNOD [] {}\n"
        "#4   SCOTT [User] {User}\n"
        "#5     DUMNOD [] {}\n");
    EXPECT_EQ(view->database(), Ref<Dispatch>(db));
    // A login alone reads neither tables nor roles. Those queries belong to the connect that is
    // given a user.
    ASSERT_EQ(db->queries().size(), 1u);
    EXPECT_EQ(db->queries()[0].query, Query::Users);
    EXPECT_FALSE(at("Tarvex DB")->expanded());
    EXPECT_TRUE(site.messages.empty());
}

TEST_F(Connect, PassConnectionFindsTheUserInUpperCaseAndOpensIt)
{
    view->put_username(u"someone else");
    EXPECT_EQ(connect(u"halvo"), "");
    EXPECT_EQ(view->username(), u"HALVO");
    auto halvo = at("Tarvex DB/HALVO");
    EXPECT_TRUE(at("Tarvex DB")->expanded());
    EXPECT_TRUE(halvo->expanded());
    EXPECT_EQ(tree().selected_node(), halvo);
    EXPECT_EQ(keys("Tarvex DB/HALVO"), "HALVO=User ORDERS=Table CUSTOMERS=Table");
    EXPECT_FALSE(at("Tarvex DB/SCOTT")->expanded());

    auto queries = db->take_queries();
    ASSERT_EQ(queries.size(), 3u);
    EXPECT_EQ(queries[0].query, Query::Users);
    EXPECT_EQ(queries[1].query, Query::Tables);
    EXPECT_EQ(queries[2].query, Query::Role);
    EXPECT_EQ(queries[2].filter.at("grantee"), u"HALVO");
    EXPECT_EQ(queries[2].sql.find(u"HALVO"), String::npos);
    EXPECT_FALSE(view->is_dba());
    EXPECT_TRUE(site.messages.empty());
}

TEST_F(Connect, TheDbaRoleIsReadAfterTheUsersTablesWereLoaded)
{
    db->set_roles(u"HALVO", { u"CONNECT", u"DBA" });
    connect(u"HALVO");
    EXPECT_TRUE(view->is_dba());
    // SCOTT's tables are loaded after the role query: the plain form.
    expand("Tarvex DB/SCOTT");
    EXPECT_EQ(keys("Tarvex DB/SCOTT"), "SCOTT=User EMP=Table ORDERS=Table");

    // Role names compare exactly, so "dba" does not count. The new connect also turns the flag off
    // again after it was on.
    db->set_roles(u"HALVO", { u"CONNECT", u"dba" });
    connect(u"HALVO");
    EXPECT_FALSE(view->is_dba());
}

TEST_F(Connect, AFailingRoleQueryShowsNothingAndKeepsTheDbaFlag)
{
    db->set_roles(u"HALVO", { u"DBA" });
    connect(u"HALVO");
    ASSERT_TRUE(view->is_dba());
    db->fail_query(Query::Role, server_error::no_privilege);
    EXPECT_EQ(connect(u"HALVO"), "");
    EXPECT_TRUE(site.messages.empty());
    EXPECT_TRUE(view->is_dba());
    EXPECT_EQ(tree().selected_node(), at("Tarvex DB/HALVO"));
    EXPECT_EQ(keys("Tarvex DB/HALVO"), "HALVO=User ORDERS=Table CUSTOMERS=Table");
}

TEST_F(Connect, AFailedLoadOfTheUsersTablesStillReadsTheRoles)
{
    db->set_roles(u"HALVO", { u"DBA" });
    db->fail_query(Query::Tables, server_error::no_privilege);
    // The failed table load is shown as a message but does not fail the connect, so the result is
    // still empty.
    EXPECT_EQ(connect(u"HALVO"), "");
    EXPECT_EQ(site.take_messages(), Messages { "VB:3007 " + std::string(fake::kInjectedFailure) });
    EXPECT_TRUE(view->is_dba());
    EXPECT_EQ(tree().selected_node(), at("Tarvex DB/HALVO"));
    // The placeholder is gone although no table replaced it.
    EXPECT_EQ(at("Tarvex DB/HALVO")->children(), 0);
}

TEST_F(Connect, AUserMissingFromTheListOpensNothing)
{
    db->set_roles(u"HALVO", { u"DBA" });
    connect(u"HALVO");
    // The earlier connect has set the name to HALVO. A new value shows that a connect with an
    // unknown user leaves the property alone.
    view->put_username(u"kept");
    db->take_queries();
    EXPECT_EQ(connect(u"nobody"), "");
    EXPECT_EQ(view->username(), u"kept");
    // No role query is sent without a matching user, so the flag of the earlier connect stands.
    EXPECT_TRUE(view->is_dba());
    EXPECT_FALSE(at("Tarvex DB")->expanded());
    EXPECT_FALSE(at("Tarvex DB/HALVO")->expanded());
    EXPECT_EQ(tree().selected_node(), nullptr);
    ASSERT_EQ(db->queries().size(), 1u);
    EXPECT_EQ(db->queries()[0].query, Query::Users);
}

TEST_F(Connect, NoCatalogRowsLeaveTheRootAlone)
{
    db->set_users({});
    connect(u"HALVO");
    EXPECT_EQ(dump(), "#1 Tarvex DB [DB] {Root}\n");
    // The count is 1, the root alone: without users no placeholder is added either.
    EXPECT_EQ(view->node_count(), 1);
}

TEST_F(Connect, StoredProcedureModeListsEveryPackage)
{
    db->set_packages({ u"PAYROLL", u"BILLING" });
    view->put_StoredProcedure(true);
    connect(u"HALVO");
    EXPECT_EQ(dump(),
        "#1 Tarvex DB [DB] {Root}\n"
        "#2   PAYROLL [Package] {Package}\n"
        "#3     DUMNOD [] {}\n"
        "#4   BILLING [Package] {Package}\n"
        "#5     DUMNOD [] {}\n");
    ASSERT_EQ(db->queries().size(), 1u);
    EXPECT_EQ(db->queries()[0].query, Query::Packages);
    // This list is not limited to one user, so there is nothing to bind, in contrast to the
    // packages of PassConnectionForSP.
    EXPECT_TRUE(db->queries()[0].binds.empty());
    EXPECT_EQ(view->code_generator(), nullptr);
}

TEST_F(Connect, PassConnectionForSpListsTheUsersPackagesAndHandsTheDatabaseOn)
{
    db->set_own_packages(u"HALVO", { u"PAYROLL", u"BILLING" });
    // The package list is chosen by the call itself. The StoredProcedure property is not set here.
    EXPECT_EQ(view->PassConnectionForSP(Ref<Dispatch>(db), u"halvo"), Variant());
    EXPECT_EQ(keys("Tarvex DB"), "Tarvex DB=DB PAYROLL=Package BILLING=Package");
    EXPECT_EQ(at("Tarvex DB/PAYROLL")->tag(), Variant(u"Package"));
    EXPECT_EQ(keys("Tarvex DB/BILLING"), "BILLING=Package DUMNOD=");
    ASSERT_EQ(db->queries().size(), 1u);
    EXPECT_EQ(db->queries()[0].query, Query::OwnPackages);
    EXPECT_EQ(db->queries()[0].filter.at("owner"), u"HALVO");
    EXPECT_EQ(db->queries()[0].sql.find(u"HALVO"), String::npos);

    auto generator = view->code_generator();
    ASSERT_NE(generator, nullptr);
    EXPECT_EQ(generator->get("Database").object(), static_cast<Dispatch*>(db.get()));
    // A second call keeps the generator and hands it the database again, which gives two
    // SetDatabase entries in its record of calls.
    view->PassConnectionForSP(Ref<Dispatch>(db), u"HALVO");
    EXPECT_EQ(view->code_generator(), generator);
    EXPECT_EQ(generator->get("Calls"), Variant(u"SetDatabase\nSetDatabase\n"));
}

TEST_F(Connect, ConnectingAgainRebuildsTheTree)
{
    connect(u"HALVO");
    expand("Tarvex DB/HALVO/ORDERS");
    EXPECT_EQ(connect_to_tarvex(), "");
    // The loaded tables are replaced by a fresh placeholder. The count of 5 is the root, two users
    // and a placeholder under each.
    EXPECT_EQ(keys("Tarvex DB/HALVO"), "HALVO=User DUMNOD=");
    EXPECT_EQ(view->node_count(), 5);
}

// What each failing connect shows and returns, and what it leaves of the earlier tree.
struct Failure {
    const char* name;
    // Changes the one condition that makes the call fail. It runs after the good connect, so that
    // one is not affected.
    std::function<void(Connect&)> arrange;
    std::function<Variant(VynTreeView&, FakeDatabase&)> call;
    std::string message;
    // PassConnectionForSP shows its message but returns an empty value, while the other two return
    // the same text they show.
    bool returns_message;
};

class ConnectFailure : public Connect, public ::testing::WithParamInterface<Failure> { };

Variant by_pass_connection(VynTreeView& view, FakeDatabase& db)
{
    return view.PassConnection(Ref<Dispatch>(&db), u"HALVO");
}

Variant by_pass_connection_for_sp(VynTreeView& view, FakeDatabase& db)
{
    return view.PassConnectionForSP(Ref<Dispatch>(&db), u"HALVO");
}

Variant by_connect_to_tarvex(VynTreeView& view, FakeDatabase&)
{
    return view.ConnectToTarvex();
}

TEST_P(ConnectFailure, ShowsTheMessageAndKeepsTheEarlierTree)
{
    const auto& failure = GetParam();
    connect(u"HALVO");
    // Taken between the good connect and the failing one, as the state that has to survive.
    auto before = dump();
    failure.arrange(*this);
    auto result = failure.call(*view, *db);
    EXPECT_EQ(site.take_messages(), Messages { failure.message });
    EXPECT_EQ(result, failure.returns_message ? Variant(from_utf8(failure.message)) : Variant());
    EXPECT_EQ(dump(), before);
}

// A missing object gives 91, an object that is no database 430, and a generator that cannot be
// created 429. Refusals of the login are shown without the "VB:" number, while failed list queries
// show the standard text for their number.
const Failure kFailures[] = {
    { "PassConnectionCatalogQuery", [](Connect& t) { t.db->fail_query(Query::Users, server_error::sql_error); },
        by_pass_connection, standard_failure(server_error::sql_error), true },
    { "PassConnectionNoDatabase", [](Connect&) {},
        [](VynTreeView& view, FakeDatabase&) { return view.PassConnection(nullptr, u"HALVO"); },
        "VB:91 Object variable not set", true },
    { "PassConnectionForSpNotADatabase", [](Connect&) {},
        [](VynTreeView& view, FakeDatabase&) { return view.PassConnectionForSP(make_font(), u"HALVO"); },
        "VB:430 Class doesn't support the expected interface", false },
    { "PassConnectionForSpNoGenerator", [](Connect& t) { t.registry.forget("VynCodeGen.SPCodeGenerator"); },
        by_pass_connection_for_sp, "VB:429 Component can't create object", false },
    { "PassConnectionForSpPackageQuery", [](Connect& t) { t.db->fail_query(Query::OwnPackages, server_error::busy); },
        by_pass_connection_for_sp, standard_failure(server_error::busy), false },
    { "ConnectToTarvexWrongPassword", [](Connect& t) { t.view->put_Password(u"wrong"); }, by_connect_to_tarvex,
        "Login failed for user HALVO", true },
    { "ConnectToTarvexUnknownAlias", [](Connect& t) { t.view->put_DatabaseAlias(u"ELSEWHERE"); }, by_connect_to_tarvex,
        "Unknown database alias ELSEWHERE", true },
    { "ConnectToTarvexCatalogQuery", [](Connect& t) { t.db->fail_query(Query::Users, server_error::no_privilege); },
        by_connect_to_tarvex, standard_failure(server_error::no_privilege), true },
};

INSTANTIATE_TEST_SUITE_P(Connect, ConnectFailure, ::testing::ValuesIn(kFailures), CaseName());

TEST_F(Connect, AFailedLoginLeavesNoDatabaseAndNoPasswordInTheMessage)
{
    connect_to_tarvex();
    // The wrong password contains the right one, so a single search for "secret" finds either of
    // them in the message.
    view->put_Password(u"wrong-secret");
    EXPECT_EQ(connect_to_tarvex(), "Login failed for user HALVO");
    // The failed login drops the database that the earlier one had set, although the nodes loaded
    // from it are still shown.
    EXPECT_EQ(view->database(), nullptr);
    EXPECT_EQ(site.messages.back().find("secret"), std::string::npos);
    // The earlier tree stays, and opening one of its nodes now fails with one message.
    site.messages.clear();
    expand("Tarvex DB/HALVO");
    EXPECT_EQ(site.take_messages(), Messages { "VB:91 Object variable not set" });
    EXPECT_EQ(at("Tarvex DB/HALVO")->children(), 0);
}

TEST_F(Connect, NoFailureTextCarriesTheErrorsOwnDescription)
{
    // The fake attaches its own description to this error. For the list of users the view has to
    // show the standard text, whereas a failed load of tables shows the description.
    db->fail_query(Query::Users, server_error::sql_error);
    connect(u"HALVO");
    auto messages = site.take_messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].find(fake::kInjectedFailure), std::string::npos);
}

TEST_F(Connect, ASessionThatCannotBeCreatedFailsTheCall)
{
    registry.forget(tarvex::kSessionProgId);
    // A session object that cannot be created reaches the caller as an error, with no message on
    // the site. Refused logins are turned into a message instead.
    EXPECT_EQ(error_of([&] { view->ConnectToTarvex(); }), errc::cannot_create_object);
    EXPECT_TRUE(site.messages.empty());
}

TEST_F(Connect, ANonDatabaseObjectCreatesNoGenerator)
{
    view->PassConnectionForSP(make_font(), u"HALVO");
    EXPECT_EQ(site.take_messages(), Messages { "VB:430 Class doesn't support the expected interface" });
    // The object is checked before a generator is created, so a refused one leaves none behind.
    EXPECT_EQ(view->code_generator(), nullptr);
}

}
}
