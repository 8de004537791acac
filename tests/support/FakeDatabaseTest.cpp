// The fake database object against its contract: every case of the contract runs against the
// fake and against the real server on a database made for it, so the fake cannot drift from what
// the server does; the fake's own extras (strict binds, failures on demand) are tested after.
#include "vyn/test/FakeDatabase.h"
#include "vyn/test/Environment.h"
#include "vyn/test/Errors.h"
#include "vyn/test/TemporaryFolder.h"

#include "Session.h"
#include "tarvex/CatalogQueries.h"
#include "tarvex/ServerErrors.h"
#include "tarvex/engine/Catalog.h"
#include "tarvex/engine/Connection.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>

namespace vyn::test {
namespace {

using fake::FakeDatabase;
using fake::Query;
namespace server_error = tarvex::server_error;

using tarvex::catalog::kPackageOwnerQuery;
using tarvex::catalog::kPackageSourceQuery;

// What both backends hold: HALVO's table ORDERS and package PAYROLL.
const std::vector<String> kOrdersColumns { u"ORDER_ID", u"AMOUNT" };
// The fake is given these lines as they are, while the server loads them joined into one script;
// both must return them unchanged.
const std::vector<String> kPayrollSource { u"PACKAGE PAYROLL IS",
    u"  PROCEDURE RAISE(EMP_ID IN NUMBER, NOTE IN OUT VARCHAR2);", u"END PAYROLL;" };

Ref<Dispatch> fake_database()
{
    auto db = make<FakeDatabase>();
    db->set_columns(u"HALVO", u"ORDERS", kOrdersColumns);
    db->set_package(u"PAYROLL",
        { u"HALVO", kPayrollSource,
            { { u"RAISE",
                { { Variant(u"EMP_ID"), Variant(u"in"), Variant(std::int32_t { 2 }) },
                    { Variant(u"NOTE"), Variant(u"in/out"), Variant(std::int32_t { 1 }) } } } } });
    // HALVO holds no DBA, so the role view is not his to read.
    db->fail_query(Query::Role, server_error::no_privilege);
    return db;
}

// A database of the embedded server, made in a temporary folder and opened through a session.
class ServerDatabase {
public:
    // Order matters: the catalog must exist before the user is added, and HALVO must exist before
    // the table is made and the package loaded under that name. The alias file comes last and
    // gives the folder the name contract, which open() uses.
    ServerDatabase()
    {
        auto folder = m_folder / "db";
        tarvex::engine::Catalog::create(folder, "system");
        tarvex::engine::Catalog catalog(folder);
        catalog.add_user("halvo", "halvo");
        tarvex::engine::Connection::open_as(folder, "HALVO")
            ->run_script("CREATE TABLE ORDERS(ORDER_ID INTEGER PRIMARY KEY, AMOUNT REAL);", {});
        std::string source;
        for (const auto& line : kPayrollSource)
            source += to_utf8(line) + "\n";
        catalog.load_package("HALVO", source);
        std::ofstream(m_folder / "aliases") << "contract = " << folder.string() << "\n";
    }

    // Goes through a session, an alias and a login as a client would, so the contract tests the
    // object that callers really get.
    Ref<Dispatch> open()
    {
        auto session = make<tarvex::server::Session>();
        return session->call("OpenDatabase", Variant(u"contract"), Variant(u"halvo/halvo"), Variant(std::int32_t { 0 }))
            .to_object();
    }

private:
    TemporaryFolder m_folder;
    // Declared after m_folder because its value is built from that path. It is set before the
    // constructor body writes the file, which is needed only once open() runs.
    ScopedEnv m_aliases { "TVX_ALIASES", (m_folder / "aliases").c_str() };
};

// The server's open fills the pointer it is passed with the database it made; the fake's leaves it
// null.
struct Backend {
    const char* name;
    std::function<Ref<Dispatch>(std::unique_ptr<ServerDatabase>&)> open;
};

class DatabaseContract : public testing::TestWithParam<Backend> {
protected:
    void SetUp() override { db = GetParam().open(server); }

    // The 0 is the options argument, and the values after it are bound in order to :1, :2 and so
    // on.
    template<class... Binds>
    Ref<Dispatch> query(std::u16string_view sql, Binds... binds)
    {
        return db->call("CreateDynaset", Variant(String(sql)), Variant(std::int32_t { 0 }), Variant(binds)...)
            .to_object();
    }
    // The object's default member, as a late-bound caller's `object(args)` reads it.
    template<class... Values>
    static Variant default_member(const Ref<Dispatch>& object, Values... args)
    {
        // With no arguments the array is empty, and the object's plain default value is read.
        std::array<Variant, sizeof...(Values)> values { std::move(args)... };
        return object->invoke(kDispIdValue, InvokeKind::PropertyGet, values);
    }
    // The Value of the description's attribute `name`.
    static Variant attribute(const Ref<Dispatch>& description, const char16_t* name)
    {
        // Two steps: the default member called with a name gives the attribute object, whose Value
        // holds the answer.
        return default_member(description, Variant(name)).to_object()->get("Value");
    }

    // Members are destroyed in reverse order, so db is released before the server's temporary
    // folder goes; keep this order.
    std::unique_ptr<ServerDatabase> server;
    Ref<Dispatch> db;
};

TEST_P(DatabaseContract, AnswersByTheBoundValuesAndFieldsReadTheCurrentRow)
{
    auto dynaset = query(tarvex::catalog::kColumnsQuery, u"ORDERS", u"HALVO");
    EXPECT_EQ(dynaset->get("RecordCount"), Variant(std::int32_t { 2 }));
    // Fetched once and kept: the same field object must follow the dynaset as it moves, without
    // being asked for again.
    auto field = dynaset->get("Fields", Variant(u"column_name")).to_object();
    EXPECT_EQ(field->get("Value"), Variant(u"ORDER_ID"));
    dynaset->call("MoveNext");
    EXPECT_EQ(dynaset->get("EOF"), Variant::boolean(false));
    EXPECT_EQ(field->get("Value"), Variant(u"AMOUNT"));
    dynaset->call("MoveNext");
    EXPECT_EQ(dynaset->get("EOF"), Variant::boolean(true));
    // After the last row the field raises an error rather than repeating the last value, and
    // MoveFirst below makes the same object usable again.
    EXPECT_EQ(error_of([&] { field->get("Value"); }), server_error::no_current_row);
    dynaset->call("MoveFirst");
    EXPECT_EQ(field->get("Value"), Variant(u"ORDER_ID"));
    EXPECT_EQ(error_of([&] { dynaset->get("Fields", Variant(u"NOPE")); }), server_error::unknown_column);
    // The query selects a single column, so there is one field however many rows there are.
    EXPECT_EQ(dynaset->get("Fields").to_object()->get("Count"), Variant(std::int32_t { 1 }));

    // The same values in the other order match nothing, which shows that each is bound by its
    // position.
    EXPECT_EQ(
        query(tarvex::catalog::kColumnsQuery, u"HALVO", u"ORDERS")->get("RecordCount"), Variant(std::int32_t { 0 }));
}

TEST_P(DatabaseContract, GivesAPackagesOwnerAndItsSourceInLineOrder)
{
    auto owner = query(kPackageOwnerQuery, u"PAYROLL");
    ASSERT_EQ(owner->get("RecordCount"), Variant(std::int32_t { 1 }));
    EXPECT_EQ(owner->get("Fields", Variant(u"OWNER")).to_object()->get("Value"), Variant(u"HALVO"));
    EXPECT_EQ(query(kPackageOwnerQuery, u"NOPE")->get("RecordCount"), Variant(std::int32_t { 0 }));

    auto source = query(kPackageSourceQuery, u"PAYROLL");
    ASSERT_EQ(source->get("RecordCount"), Variant(std::int32_t { 3 }));
    auto text = source->get("Fields", Variant(u"TEXT")).to_object();
    for (const auto& line : kPayrollSource) {
        EXPECT_EQ(text->get("Value"), Variant(line));
        source->call("MoveNext");
    }
}

struct ListCase {
    tarvex::catalog::Query query;
    std::vector<String> binds;
    std::vector<const char16_t*> fields;
};

// Every query of the catalog list, as the control and the generator send it, is answered with
// the fields they read; the role query by a DBA only.
TEST_P(DatabaseContract, AnswersEveryQueryOfTheCatalogListWithItsFields)
{
    using tarvex::catalog::Query;
    const ListCase cases[] = {
        { Query::Users, {}, { u"USERNAME", u"USER_ID" } },
        { Query::Packages, {}, { u"NAME" } },
        { Query::OwnPackages, { u"HALVO" }, { u"NAME" } },
        { Query::Tables, { u"HALVO" }, { u"TABLE_NAME" } },
        { Query::Columns, { u"ORDERS", u"HALVO" }, { u"COLUMN_NAME" } },
        { Query::Constraints, { u"ORDERS", u"ORDERS", u"HALVO", u"HALVO" }, { u"COLUMN_NAME", u"CONSTRAINT_TYPE" } },
        { Query::PackageOwner, { u"PAYROLL" }, { u"OWNER" } },
        { Query::PackageSource, { u"PAYROLL" }, { u"TEXT" } },
    };
    for (const auto& [entry, binds, fields] : cases) {
        const auto& listed = tarvex::catalog::kQueries[static_cast<std::size_t>(entry)];
        SCOPED_TRACE(to_utf8(String(listed.text)));
        ASSERT_EQ(listed.binds, binds.size());
        std::vector<Variant> arguments { Variant(String(listed.text)), Variant(std::int32_t { 0 }) };
        for (const auto& bind : binds)
            arguments.emplace_back(bind);
        auto dynaset = db->invoke(db->id_of("CreateDynaset"), InvokeKind::Method, arguments).to_object();
        for (const auto* field : fields)
            EXPECT_EQ(error_of([&] { dynaset->get("Fields", Variant(field)); }), 0) << to_utf8(String(field));
    }
    EXPECT_EQ(error_of([&] { query(tarvex::catalog::kRoleQuery, u"HALVO"); }), server_error::no_privilege);
}

TEST_P(DatabaseContract, DescribesPackagesAsTheServerDoes)
{
    auto package = db->call("Describe", Variant(u"PAYROLL")).to_object();
    EXPECT_EQ(package->get("Type"), Variant(tarvex::object_type::package));
    auto list = attribute(package, u"subprograms").to_object();
    EXPECT_EQ(list->get("Count"), Variant(std::int32_t { 1 }));
    // Lists count from 0, so the single subprogram is item 0.
    auto entry = default_member(list, Variant(std::int16_t { 0 })).to_object();
    EXPECT_EQ(entry->get("Name"), Variant(u"RAISE"));
    // An entry gives its description by name and as its default member alike.
    EXPECT_EQ(default_member(entry), entry->get("Value"));
    auto arguments = attribute(entry->get("Value").to_object(), u"Arguments").to_object();
    EXPECT_EQ(arguments->get("Count"), Variant(std::int32_t { 2 }));
    // Item 1 is the second argument, NOTE, the only one of the two with a mode other than in.
    auto argument_entry = default_member(arguments, Variant(std::int16_t { 1 })).to_object();
    EXPECT_EQ(argument_entry->get("Name"), Variant(u"NOTE"));
    EXPECT_EQ(argument_entry->get("Value"), default_member(argument_entry));
    auto second = default_member(argument_entry).to_object();
    EXPECT_EQ(attribute(second, u"name"), Variant(u"NOTE"));
    EXPECT_EQ(attribute(second, u"IO mode"), Variant(u"in/out"));
    EXPECT_EQ(attribute(second, u"DataType"), Variant(std::int32_t { 1 }));

    // With a count of 1, index 1 is just past the end. An index, an attribute and an object that
    // do not exist each raise an error of their own.
    EXPECT_EQ(error_of([&] { default_member(list, Variant(std::int16_t { 1 })); }), errc::subscript_out_of_range);
    EXPECT_EQ(error_of([&] { attribute(package, u"nothing"); }), server_error::unknown_attribute);
    EXPECT_EQ(error_of([&] { db->call("Describe", Variant(u"NOPE")); }), server_error::unknown_object);
}

// Every contract test runs once for each backend, with the backend's name at the end of the test's
// name. A rule added to the contract must therefore hold for both.
INSTANTIATE_TEST_SUITE_P(Backends, DatabaseContract,
    testing::Values(Backend { "fake", [](std::unique_ptr<ServerDatabase>&) { return fake_database(); } },
        Backend { "server",
            [](std::unique_ptr<ServerDatabase>& server) {
                // Each test gets a fresh database. It is kept in the fixture's pointer because its
                // folder and alias setting must outlast this lambda for as long as the opened
                // object is used.
                server = std::make_unique<ServerDatabase>();
                return server->open();
            } }),
    [](const testing::TestParamInfo<Backend>& backend) { return std::string(backend.param.name); });

// The fake is stricter than the server where the control's rules are at stake: every name in a
// query is a bind value.
TEST(FakeDatabase, RefusesNamesThatAreNotBound)
{
    auto db = make<FakeDatabase>();
    // Gives the error number of one CreateDynaset call, with the values after the SQL text passed
    // as binds.
    auto create = [&](const char16_t* sql, auto... binds) {
        return error_of(
            [&] { db->call("CreateDynaset", Variant(sql), Variant(std::int32_t { 0 }), Variant(binds)...); });
    };
    // A name written into the text is a faulty statement, while a wrong number of values, none or
    // two for :1 here, is a bind mismatch.
    EXPECT_EQ(create(u"select table_name from all_tables where owner = 'HALVO'"), server_error::sql_error);
    EXPECT_EQ(create(u"select table_name from all_tables where owner = :1"), server_error::bind_mismatch);
    EXPECT_EQ(create(u"select table_name from all_tables where owner = :1", u"A", u"B"), server_error::bind_mismatch);
    // Three values are given for three distinct placeholders, but :3 stands in the text twice, and
    // that is refused as a faulty statement.
    EXPECT_EQ(create(u"select b.column_name from all_constraints a, all_cons_columns b where a.owner = :1 and "
                     u"b.owner = :2 and a.table_name = :3 and b.table_name = :3",
                  u"A", u"B", u"T"),
        server_error::sql_error);
    // The lack of binds is not what is refused: the query for user names further down binds
    // nothing either and is answered.
    EXPECT_EQ(create(u"select 1 from dual"), server_error::sql_error);
}

TEST(FakeDatabase, RecordsTheQueriesItWasAskedAndTheirFilters)
{
    auto db = make<FakeDatabase>();
    db->call("CreateDynaset", Variant(String(tarvex::catalog::kColumnsQuery)), Variant(std::int32_t { 0 }),
        Variant(u"ORDERS"), Variant(u"HALVO"));
    ASSERT_EQ(db->queries().size(), 1u);
    EXPECT_EQ(db->queries()[0].query, Query::Columns);
    // The filter is keyed by column name, so a test can check which value met which column without
    // knowing the bind order; HALVO was the second value.
    EXPECT_EQ(db->queries()[0].filter.at("owner"), u"HALVO");
    // Log entries hold the method and its arguments separated by bars, with text in quotes and
    // numbers bare.
    EXPECT_EQ(db->log().back(),
        "CreateDynaset " + to_utf8(String(tarvex::catalog::kColumnsQuery)) + " | 0 | 'ORDERS' | 'HALVO'");
}

TEST(FakeDatabase, FailsOnDemandAndAnswersTheDatabaseInterface)
{
    auto db = make<FakeDatabase>();
    EXPECT_NE(db->query_interface(tarvex::kDatabaseIid), nullptr);
    db->fail_call(2, server_error::busy);
    auto users = [&] {
        db->call("CreateDynaset", Variant(String(tarvex::catalog::kUsersQuery)), Variant(std::int32_t { 0 }));
    };
    EXPECT_EQ(error_of(users), 0);
    EXPECT_EQ(error_of(users), server_error::busy);
    EXPECT_EQ(error_of(users), 0);
    db->fail_query(Query::Users, server_error::no_privilege);
    EXPECT_EQ(error_of(users), server_error::no_privilege);
}

// The embedded server runs no procedures; the fake answers a call with the values it was given,
// or with the results a test set for OUT positions.
TEST(FakeDatabase, AnswersACallWithItsValuesOrTheGivenResults)
{
    auto db = make<FakeDatabase>();
    // Keyed by position from 0, so this replaces the second value and leaves the first as it was
    // passed.
    db->call_results[1] = Variant(u"out");
    auto results = db->call("ExecuteSQL", Variant(u"CALL HALVO.PAYROLL.RAISE(:1, :2)"), Variant(std::int32_t { 7 }),
                         Variant(u"in"))
                       .to_object();
    EXPECT_EQ(results->get("Count"), Variant(std::int32_t { 2 }));
    // No result was set for position 0, so the 7 that went in comes back.
    EXPECT_EQ(results->get("Item", Variant(std::int16_t { 0 })), Variant(std::int32_t { 7 }));
    EXPECT_EQ(results->get("Item", Variant(std::int16_t { 1 })), Variant(u"out"));
    // The log shows the value passed in, 'in', and not the result that replaced it.
    EXPECT_EQ(db->log().back(), "ExecuteSQL CALL HALVO.PAYROLL.RAISE(:1, :2) | 7 | 'in'");
}

}
}
