#include "PostgresSupport.h"
#include "Session.h"
#include "SqlText.h"
#include "tarvex/CatalogQueries.h"
#include "tarvex/ServerErrors.h"
#include "vyn/codegen/SPCodeGenerator.h"
#include "vyn/test/DatabaseText.h"
#include "vyn/test/Errors.h"

#include <dlfcn.h>
#include <fmt/format.h>

#include <fstream>

namespace tarvex::postgres::test {
namespace {

namespace fs = std::filesystem;
using vyn::Dispatch;
using vyn::Ref;
using vyn::String;
using vyn::Variant;

// The sample on both backends: the embedded tvxd and the cluster's tvxd.
class Sample : public testing::Test {
protected:
    // The wrapper is temporary but the session object is shared, so error_text() can read the
    // error that a failed open left on it.
    Ref<Dispatch> open(std::u16string_view alias, std::u16string_view connect)
    {
        return client::Session(session).open_database(alias, connect);
    }

    std::string error_text() const { return vyn::to_utf8(client::Session(session).last_error_text()); }

    // The sample on the cluster, its standby and its poolers is aliased by each one's name.
    Aliases aliases { fmt::format(
        "tvxd = {}\ntvxpg = {}\ndead = {}\nslow = {}\nstandby = {}\npooler = {}\nstatement = {}\n", VYN_TVXD_FOLDER,
        cluster().uri("tvxd"), cluster().uri("tvxd").replace(cluster().uri("tvxd").find("socket"), 6, "nowhere"),
        cluster().uri("tvxd", "&options=-c%20statement_timeout%3D200"), cluster().uri("tvxd", {}, Server::Standby),
        cluster().uri("tvxd", {}, Server::Pooler), cluster().uri("tvxd", {}, Server::StatementPooler)) };
    Ref<Dispatch> session = vyn::make<server::Session>();
};

// A login to try and the error number it must end in, where 0 means that it succeeds.
struct LoginCase {
    std::u16string_view alias;
    std::u16string_view connect;
    std::int32_t number;
};

TEST_F(Sample, LoginsKeepOneMessageAndAnUnreachableServerNamesItsHostOnly)
{
    // The first rows show that a login name works in either case and may hold a quote. A wrong
    // password, an unknown user and an empty user name must then be indistinguishable, so that a
    // failed login does not reveal which names exist.
    const LoginCase cases[] = {
        { u"tvxpg", u"HALVO/halvo", 0 },
        { u"tvxpg", u"halvo/halvo", 0 },
        { u"tvxpg", u"O'HARA/ohara", 0 },
        { u"tvxpg", u"HALVO/secret-guess", server_error::login_failed },
        { u"tvxpg", u"NOBODY/secret-guess", server_error::login_failed },
        { u"tvxpg", u"/secret-guess", server_error::login_failed },
        { u"dead", u"HALVO/secret-guess", server_error::backend_unavailable },
    };
    // Keeps the text of the first refused login, against which the later ones are compared.
    std::string login_message;
    for (const auto& c : cases) {
        SCOPED_TRACE(vyn::to_utf8(c.connect));
        EXPECT_EQ(vyn::test::error_of([&] { open(c.alias, c.connect); }), c.number);
        if (c.number == 0)
            continue;
        auto text = error_text();
        EXPECT_EQ(text.find("secret-guess"), std::string::npos) << text;
        if (c.number == server_error::login_failed) {
            EXPECT_TRUE(login_message.empty() || text == login_message) << text;
            login_message = text;
        } else {
            // An unreachable server is a matter of configuration, so this message has to name the
            // host that was tried, though still without the password.
            EXPECT_NE(text.find("nowhere"), std::string::npos) << text;
        }
    }
}

TEST_F(Sample, AnEmptyPasswordLetsLibpqReadItsPasswordFile)
{
    vyn::test::TemporaryFolder dir;
    auto file = dir / "pgpass";
    // The fields are host, port, database, user and password. For a socket connection the host is
    // the socket folder, written as in the URI, or libpq finds no match.
    std::ofstream(file) << fmt::format("{}:{}:tvxd:scott:tiger\n", cluster().socket().string(), kPort);
    // libpq ignores a password file that the group or others can access, so the mode must be
    // narrowed before the login.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    ::setenv("PGPASSFILE", file.c_str(), 1);
    EXPECT_EQ(vyn::test::error_of([&] { open(u"tvxpg", u"SCOTT/"); }), 0) << error_text();
    ::unsetenv("PGPASSFILE");
}

// The alias of the sample on a server of the test cluster.
std::u16string_view alias_of(Server server)
{
    switch (server) {
    case Server::Standby:
        return u"standby";
    case Server::Pooler:
        return u"pooler";
    case Server::StatementPooler:
        return u"statement";
    default:
        return u"tvxpg";
    }
}

// Every catalog query of the control and the generator gives the same rows on both backends, byte
// for byte: on the cluster, on its hot standby and through pgbouncer in transaction mode and in
// statement mode, where the sessions of two users take turns on two server connections.
TEST_F(Sample, EveryCatalogQueryAnswersAsOnTheEmbeddedSampleThroughEachServer)
{
    auto embedded = open(u"tvxd", u"HALVO/halvo");
    auto embedded_dba = open(u"tvxd", u"SYSTEM/manager");
    for (auto kind : kServers) {
        if (!cluster().serves(kind))
            continue;
        SCOPED_TRACE(name_of(kind));
        auto server = open(alias_of(kind), u"HALVO/halvo");
        auto dba = open(alias_of(kind), u"SYSTEM/manager");
        // The ids are each backend's own.
        auto users = column_of(embedded, u"select username from all_users", {});
        EXPECT_EQ(column_of(server, u"select username from all_users", {}), users);
        EXPECT_EQ(column_of(server, catalog::kUsersQuery, {}).size(), users.size());
        for (const auto& user : users) {
            auto tables = column_of(embedded, catalog::kTablesQuery, { user });
            EXPECT_EQ(column_of(server, catalog::kTablesQuery, { user }), tables) << vyn::to_utf8(user);
            for (const auto& table : tables) {
                SCOPED_TRACE(vyn::to_utf8(user + u"." + table));
                EXPECT_EQ(rows_of(server, catalog::kColumnsQuery, { table, user }),
                    rows_of(embedded, catalog::kColumnsQuery, { table, user }));
                EXPECT_EQ(rows_of(dba, catalog::kConstraintsQuery, { table, table, user, user }),
                    rows_of(embedded, catalog::kConstraintsQuery, { table, table, user, user }));
            }
            EXPECT_EQ(rows_of(server, catalog::kOwnPackagesQuery, { user }),
                rows_of(embedded, catalog::kOwnPackagesQuery, { user }));
        }
        auto packages = column_of(embedded, catalog::kPackagesQuery, {});
        EXPECT_EQ(column_of(server, catalog::kPackagesQuery, {}), packages);
        for (const auto& package : packages) {
            EXPECT_EQ(rows_of(server, catalog::kPackageOwnerQuery, { package }),
                rows_of(embedded, catalog::kPackageOwnerQuery, { package }));
            // The declarations are each backend's own text.
            auto source = column_of(dba, catalog::kPackageSourceQuery, { package });
            ASSERT_FALSE(source.empty()) << vyn::to_utf8(package);
            EXPECT_EQ(source.front(), u"PACKAGE " + package + u" IS");
        }
        EXPECT_EQ(rows_of(dba, catalog::kRoleQuery, { u"SYSTEM" }),
            rows_of(embedded_dba, catalog::kRoleQuery, { u"SYSTEM" }));
        EXPECT_EQ(vyn::test::error_of([&] { rows_of(server, catalog::kRoleQuery, { u"HALVO" }); }),
            server_error::no_privilege);
    }
}

// Every entry of the query list that binds a name runs in the backend's own form, which compares
// names without regard to case; the same text written otherwise goes as written and compares
// them as text.
TEST_F(Sample, EachNamedCatalogQueryTakesTheBackendsOwnForm)
{
    auto system = open(u"tvxpg", u"SYSTEM/manager");
    const std::pair<catalog::Query, std::vector<String>> cases[] = {
        { catalog::Query::OwnPackages, { u"halvo" } },
        { catalog::Query::Role, { u"system" } },
        { catalog::Query::Tables, { u"halvo" } },
        { catalog::Query::Columns, { u"orders", u"halvo" } },
        { catalog::Query::Constraints, { u"orders", u"orders", u"halvo", u"halvo" } },
        { catalog::Query::PackageOwner, { u"payroll" } },
        { catalog::Query::PackageSource, { u"payroll" } },
    };
    for (const auto& [query, binds] : cases) {
        const auto& form = catalog::kQueries[static_cast<std::size_t>(query)];
        SCOPED_TRACE(vyn::to_utf8(form.text));
        ASSERT_EQ(form.binds, binds.size());
        std::vector<String> upper;
        for (const auto& bind : binds)
            upper.push_back(vyn::from_utf8(shown_name(vyn::to_utf8(bind))));
        auto rows = rows_of(system, form.text, upper);
        EXPECT_FALSE(rows.empty());
        EXPECT_EQ(rows_of(system, form.text, binds), rows);
        EXPECT_EQ(rows_of(system, String(form.text) + u" ", binds), "");
    }
}

std::string flag(Dispatch& description, std::u16string_view attribute, std::string_view shown)
{
    return client::attribute_value(description, attribute).to_bool() ? fmt::format(" {}", shown) : "";
}

// A package's description: its routines in order, whether each gives a set and a result (and a
// function's type name where `type_names`), each argument's name, mode, type code (and type name),
// and whether it has a default.
std::string described(const Ref<Dispatch>& database, std::u16string_view package, bool type_names = false)
{
    auto description = client::Database(database).describe(package);
    std::string text = fmt::format("{} {}\n", description->get("Type").to_int32(),
        vyn::to_utf8(client::attribute_value(*description, u"owner").to_string()));
    auto subprograms = client::attribute_value(*description, u"subprograms").to_object();
    for (std::int16_t i = 0; i < subprograms->get("Count").to_int16(); ++i) {
        auto entry = client::list_entry(*subprograms, i);
        auto subprogram = entry->get("Value").to_object();
        bool function = subprogram->get("Type").to_int32() == object_type::function;
        text += fmt::format("{} {}{}{}", subprogram->get("Type").to_int32(),
            vyn::to_utf8(entry->get("Name").to_string()), flag(*subprogram, u"returns set", "set"),
            flag(*subprogram, u"has result", "result"));
        if (function && type_names)
            text += " " + vyn::to_utf8(client::attribute_value(*subprogram, u"type name").to_string());
        auto arguments = client::attribute_value(*subprogram, u"Arguments").to_object();
        for (std::int16_t a = 0; a < arguments->get("Count").to_int16(); ++a) {
            auto argument = client::list_entry(*arguments, a)
                                ->invoke(vyn::kDispIdValue, vyn::InvokeKind::PropertyGet, {})
                                .to_object();
            text += fmt::format(" ({} {} {}", vyn::to_utf8(client::attribute_value(*argument, u"name").to_string()),
                vyn::to_utf8(client::attribute_value(*argument, u"IO mode").to_string()),
                client::attribute_value(*argument, u"DataType").to_int32());
            if (type_names)
                text += " " + vyn::to_utf8(client::attribute_value(*argument, u"type name").to_string());
            text += flag(*argument, u"has default", "default") + ")";
        }
        text += "\n";
    }
    return text;
}

// A foreign key's referenced table and columns, read through the views as a browser reads them
// (all_constraints' r_owner and r_constraint_name); the constraints' own names are each backend's.
TEST_F(Sample, ForeignKeysLeadToTheTablesTheyReferToAsOnTheEmbeddedSample)
{
    constexpr std::u16string_view kReferences
        = u"select c.column_name, r.owner, r.table_name, rc.column_name from all_constraints a"
          u" join all_cons_columns c on c.owner = a.owner and c.table_name = a.table_name"
          u" and c.constraint_name = a.constraint_name"
          u" join all_constraints r on r.owner = a.r_owner and r.constraint_name = a.r_constraint_name"
          u" join all_cons_columns rc on rc.owner = r.owner and rc.table_name = r.table_name"
          u" and rc.constraint_name = r.constraint_name and rc.position = c.position"
          u" where a.constraint_type = 'R' and a.owner = :1 and a.table_name = :2 order by c.position";
    auto embedded = open(u"tvxd", u"SCOTT/tiger");
    auto server = open(u"tvxpg", u"SCOTT/tiger");
    for (std::u16string_view table : { u"ORDERS", u"ORDER_LINES" }) {
        SCOPED_TRACE(vyn::to_utf8(table));
        auto expected = rows_of(embedded, kReferences, { u"SCOTT", String(table) });
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(rows_of(server, kReferences, { u"SCOTT", String(table) }), expected);
    }
}

TEST_F(Sample, PackagesDescribeTheirRoutinesAsTheEmbeddedDeclarationsDo)
{
    auto embedded = open(u"tvxd", u"SCOTT/tiger");
    auto server = open(u"tvxpg", u"SCOTT/tiger");
    for (std::u16string_view package : { u"PAYROLL", u"HR_UTIL", u"halvo.payroll", u"SCOTT.HR_UTIL" }) {
        SCOPED_TRACE(vyn::to_utf8(package));
        EXPECT_EQ(described(server, package), described(embedded, package));
    }
    EXPECT_NE(
        described(server, u"PAYROLL").find("17 RAISE_SALARY (EMP_ID in 2) (PERCENT in 2 default)\n"), std::string::npos)
        << described(server, u"PAYROLL");
    EXPECT_NE(described(server, u"PAYROLL").find("18 STAFF_COUNT result\n"), std::string::npos);
    EXPECT_EQ(vyn::test::error_of([&] { client::Database(server).describe(u"NO_SUCH_THING"); }),
        server_error::unknown_object);
    auto header = column_of(
        server, u"select text from all_source where type = 'PACKAGE' and name = :1 order by line", { u"PAYROLL" });
    ASSERT_EQ(header.size(), 6u);
    EXPECT_EQ(header.front(), u"PACKAGE PAYROLL IS");
    EXPECT_EQ(
        header[3], u"    PROCEDURE ADJUST_BONUS(IN emp_id integer, INOUT bonus numeric, OUT note character varying);");
    EXPECT_EQ(header.back(), u"END PAYROLL;");
}

// Runs a statement with its binds and returns the values as they stand afterwards: one for each
// argument of a procedure, or the result of a function that takes none.
std::vector<Variant> call(const Ref<Dispatch>& database, std::u16string_view sql, std::vector<Variant> values)
{
    values.insert(values.begin(), Variant(String(sql)));
    auto list = database->invoke(database->id_of("ExecuteSQL"), vyn::InvokeKind::Method, values).to_object();
    std::vector<Variant> after;
    for (std::int32_t i = 0; i < list->get("Count").to_int32(); ++i)
        after.push_back(list->get("Item", Variant(i)));
    return after;
}

TEST_F(Sample, CallsRunProceduresAndFunctionsAndGiveBackEveryArgument)
{
    auto halvo = open(u"tvxpg", u"HALVO/halvo");
    EXPECT_EQ(call(halvo, u"CALL HALVO.PAYROLL.ADJUST_BONUS(:1, :2, :3)", { Variant(7), Variant(100.5), Variant() }),
        (std::vector<Variant> { Variant(7), Variant(107.5), Variant(u"bonus of 7 is 107.5") }));
    EXPECT_EQ(call(halvo, u"CALL PAYROLL.STAFF_COUNT()", {}), (std::vector<Variant> { Variant(2) }));
    EXPECT_EQ(call(halvo, u"CALL HALVO.PAYROLL.RAISE_SALARY(:1, :2)", { Variant(1), Variant(3) }),
        (std::vector<Variant> { Variant(1), Variant(3) }));
    EXPECT_EQ(call(halvo, u"call scott.hr_util.hire(:1, :2, :3)", { Variant(u"Ada"), Variant(10), Variant() }),
        (std::vector<Variant> { Variant(u"Ada"), Variant(10), Variant(1003) }));
    const std::pair<std::u16string_view, std::int32_t> refused[] = {
        { u"CALL HALVO.PAYROLL.LIST_STAFF(:1, :2)", server_error::unknown_object },
        { u"CALL SCOTT.PAYROLL.RAISE_SALARY(:1, :2)", server_error::unknown_object },
        { u"CALL HALVO.NOTHING.HERE(:1, :2)", server_error::unknown_object },
        { u"CALL HALVO.PAYROLL.RAISE_SALARY(:1)", server_error::bind_mismatch },
        { u"CALL HALVO.PAYROLL.RAISE_SALARY(:1, :2); DROP TABLE HALVO.ORDERS", server_error::wrong_statement_kind },
        { u"select :1::int + :2::int", server_error::wrong_statement_kind },
        { u"insert into halvo.orders values (:1 + 100, :2) returning order_id", server_error::wrong_statement_kind },
        { u"INSERT INTO halvo.orders VALUES (:1 + 100, :2) RETURNING *", server_error::wrong_statement_kind },
        { u"with added as (insert into halvo.orders values (:1 + 100, :2) returning 1) select * from added",
            server_error::wrong_statement_kind },
        { u"delete from halvo.orders; delete from halvo.customers", server_error::several_statements },
        { u"update halvo.orders set amount = :2", server_error::bind_mismatch },
        { u"delete from scott.dept where deptno = :1 or deptno = :2", server_error::no_privilege },
    };
    for (auto [sql, number] : refused) {
        SCOPED_TRACE(vyn::to_utf8(sql));
        EXPECT_EQ(vyn::test::error_of([&] { call(halvo, sql, { Variant(1), Variant(2) }); }), number);
    }
    EXPECT_EQ(column_of(halvo, u"select count(*) from halvo.orders", {}), std::vector<String> { u"3" });
}

TEST_F(Sample, QueriesAreRefusedWhereTheyWouldRunSomethingElse)
{
    auto halvo = open(u"tvxpg", u"HALVO/halvo");
    // A dynaset accepts queries only, so a delete is refused even though this user could run it
    // through ExecuteSQL.
    EXPECT_EQ(vyn::test::error_of([&] { rows_of(halvo, u"delete from halvo.orders", {}); }),
        server_error::wrong_statement_kind);
    EXPECT_EQ(vyn::test::error_of([&] { rows_of(halvo, u"select 1; delete from halvo.orders", {}); }),
        server_error::several_statements);
    // The role view is closed to HALVO but open to SYSTEM, which reads its own role from it at the
    // end of the test.
    EXPECT_EQ(vyn::test::error_of([&] { rows_of(halvo, u"select granted_role from sys.dba_role_privs", {}); }),
        server_error::no_privilege);
    String with_nul = u"1";
    // libpq reads a text parameter up to its first NUL, so this value could pass for a plain 1 and
    // match an order. It has to fail instead of being cut short. The NUL is appended separately
    // because assigning a literal would stop at it.
    with_nul += u'\0';
    EXPECT_EQ(
        vyn::test::error_of([&] { rows_of(halvo, u"select * from halvo.orders where order_id = :1", { with_nul }); }),
        server_error::sql_error);
    EXPECT_EQ(column_of(halvo, u"select count(*) from halvo.orders", {}), std::vector<String> { u"3" });
    auto system = open(u"tvxpg", u"SYSTEM/manager");
    EXPECT_EQ(column_of(system, u"select granted_role from sys.dba_role_privs where grantee = :1", { u"SYSTEM" }),
        std::vector<String> { u"DBA" });
}

struct BindCase {
    std::u16string_view name;
    String sql;
    std::vector<Variant> values;
    std::int32_t number;
};

// Statements whose text and values do not fit are refused before anything runs.
TEST_F(Sample, StatementsWhoseValuesDoNotFitAreRefused)
{
    auto halvo = open(u"tvxpg", u"HALVO/halvo");
    // Cut at its NUL, the text would run as "select $1".
    String with_nul = u"select :1";
    with_nul += u'\0';
    with_nul += u" + 1";
    const BindCase cases[] = {
        { u"fewer values than arguments", u"CALL HALVO.PAYROLL.RAISE_SALARY(:1, :2)", { Variant(1) },
            server_error::bind_mismatch },
        { u"a placeholder past the values", u"select :3", { Variant(1), Variant(2) }, server_error::bind_mismatch },
        { u"a placeholder of ten digits", u"select :1234567890", { Variant(1) }, server_error::bind_mismatch },
        { u"a NUL in the statement", with_nul, { Variant(1) }, server_error::sql_error },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(vyn::to_utf8(c.name));
        EXPECT_EQ(vyn::test::error_of([&] { vyn::test::rows_of(halvo, c.sql, c.values); }), c.number);
    }
}

// A placeholder inside a string stays text however the session reads its strings.
TEST_F(Sample, PlaceholdersFollowTheSessionsStandardConformingStrings)
{
    auto halvo = open(u"tvxpg", u"HALVO/halvo");
    auto execute = [&](std::u16string_view sql) {
        std::vector<Variant> arguments { Variant(String(sql)) };
        halvo->invoke(halvo->id_of("ExecuteSQL"), vyn::InvokeKind::Method, arguments);
    };
    execute(u"set standard_conforming_strings = off");
    EXPECT_EQ(rows_of(halvo, u"select '\\' :1' as a, :1 as b", { u"x" }), "' :1|x|\n");
    execute(u"set standard_conforming_strings = on");
    EXPECT_EQ(rows_of(halvo, u"select '\\' as a, :1 as b", { u"x" }), "\\|x|\n");
}

// The role named dba makes its members DBA; the role itself holds nothing.
TEST_F(Sample, ARoleNamedDbaIsNoDbaItself)
{
    auto holders = column_of(
        open(u"tvxpg", u"SYSTEM/manager"), u"select grantee from sys.dba_role_privs where granted_role = 'DBA'", {});
    EXPECT_NE(std::find(holders.begin(), holders.end(), u"SYSTEM"), holders.end());
    EXPECT_EQ(std::find(holders.begin(), holders.end(), u"DBA"), holders.end());
    EXPECT_EQ(std::find(holders.begin(), holders.end(), u"HALVO"), holders.end());
}

TEST_F(Sample, AStatementThatRunsTooLongEndsWithAClearError)
{
    auto slow = open(u"slow", u"HALVO/halvo");
    EXPECT_EQ(vyn::test::error_of([&] { rows_of(slow, u"select pg_sleep(10)", {}); }), server_error::time_limit_passed);
    EXPECT_NE(error_text().find("statement timeout"), std::string::npos) << error_text();
    EXPECT_EQ(column_of(slow, u"select 1", {}), std::vector<String> { u"1" });
}

// Routines of every shape a CALL meets, in a database of the test's own: overloads of one argument
// count, defaults, Booleans and dates, pseudo-typed and VARIADIC arguments, sets, OUT and INOUT
// arguments, void and composite results, domains and types of other categories, names that need
// quoting beside an unnamed argument.
class Calls : public OwnDatabase {
protected:
    void SetUp() override
    {
        OwnDatabase::SetUp();
        ASSERT_TRUE(cluster().run_sql(kName, kRoutines));
        database = open();
    }

    static constexpr const char* kRoutines = R"sql(
CREATE SCHEMA calls AUTHORIZATION tvx_own;
CREATE FUNCTION calls.joined(VARIADIC "any") RETURNS text LANGUAGE internal STABLE AS 'text_concat';
ALTER FUNCTION calls.joined(VARIADIC "any") OWNER TO tvx_own;
CREATE SCHEMA ext AUTHORIZATION tvx_own;
CREATE EXTENSION citext SCHEMA ext;
SET ROLE tvx_own;
CREATE FUNCTION calls.kind(v integer) RETURNS text LANGUAGE sql AS $$SELECT 'integer ' || v$$;
CREATE FUNCTION calls.kind(v character varying) RETURNS text LANGUAGE sql AS $$SELECT 'varchar ' || v$$;
CREATE FUNCTION calls.kind(v timestamp with time zone) RETURNS text LANGUAGE sql AS $$SELECT 'timestamptz'$$;
CREATE FUNCTION calls.kind(v integer[]) RETURNS text LANGUAGE sql AS $$SELECT 'array of ' || cardinality(v)$$;
CREATE FUNCTION calls.negate(b boolean) RETURNS boolean LANGUAGE sql AS $$SELECT NOT b$$;
CREATE FUNCTION calls.next_day(d date) RETURNS date LANGUAGE sql AS $$SELECT d + 1$$;
CREATE FUNCTION calls.greet(name text, greeting text DEFAULT 'Hello', mark text DEFAULT '!') RETURNS text
    LANGUAGE sql AS $$SELECT greeting || ', ' || name || mark$$;
CREATE FUNCTION calls.pad(text, integer DEFAULT 3, text DEFAULT '*') RETURNS text
    LANGUAGE sql AS $$SELECT rpad($1, $2, $3)$$;
CREATE PROCEDURE calls.bump(INOUT total integer, OUT note text, step integer DEFAULT 1, tag text DEFAULT '')
    LANGUAGE plpgsql AS $$BEGIN total := total + step; note := tag || 'by ' || step; END$$;
CREATE FUNCTION calls.nvl2(anyelement, anyelement) RETURNS anyelement LANGUAGE sql AS $$SELECT coalesce($1, $2)$$;
CREATE FUNCTION calls.bigger(a anycompatible, b anycompatible) RETURNS anycompatible
    LANGUAGE sql AS $$SELECT greatest(a, b)$$;
CREATE FUNCTION calls.appended(a anycompatiblearray, e anycompatible) RETURNS anycompatiblearray
    LANGUAGE sql AS $$SELECT a || e$$;
CREATE FUNCTION calls.position_of(e anyelement, VARIADIC v anyarray) RETURNS integer
    LANGUAGE sql AS $$SELECT array_position(v, e)$$;
CREATE FUNCTION calls.series(n integer) RETURNS SETOF integer LANGUAGE sql AS $$SELECT generate_series(1, n)$$;
CREATE FUNCTION calls.pairs(n integer) RETURNS TABLE (k integer, v text)
    LANGUAGE sql AS $$SELECT i, 'v' || i FROM generate_series(1, n) i$$;
CREATE FUNCTION calls.out_rows(n integer, OUT k integer, OUT v text) RETURNS SETOF record
    LANGUAGE sql AS $$SELECT i, 'v' || i FROM generate_series(1, n) i$$;
CREATE FUNCTION calls.doubled(a integer, OUT twice integer) LANGUAGE sql AS $$SELECT a * 2$$;
CREATE FUNCTION calls.nothing(a integer) RETURNS void LANGUAGE plpgsql AS $$BEGIN END$$;
CREATE TYPE calls.point2 AS (x integer, y text);
CREATE FUNCTION calls.make_point(x integer, y text) RETURNS calls.point2 LANGUAGE sql AS $$SELECT x, y$$;
CREATE FUNCTION calls.swap(INOUT a integer, INOUT b text) LANGUAGE sql AS $$SELECT b::integer, a::text$$;
CREATE DOMAIN calls.percent AS numeric CHECK (VALUE BETWEEN 0 AND 100);
CREATE DOMAIN calls.small_percent AS calls.percent CHECK (VALUE < 10);
CREATE FUNCTION calls.typed(p calls.small_percent, m money, r regclass, c ext.citext, t timestamp, a anyelement)
    RETURNS calls.percent LANGUAGE sql AS $$SELECT 1::calls.percent$$;
CREATE FUNCTION calls.quoted("Total, Net" integer, integer, "say ""x"" \" text) RETURNS integer
    LANGUAGE sql AS $$SELECT 1$$;
)sql";
    Ref<Dispatch> database;
};

// A CALL with its values and what it gives: the values after it, an error number, rows.
template<class Expected>
struct CallCase {
    std::u16string_view sql;
    std::vector<Variant> values;
    Expected expected;
};

const Variant kEmpty;
const Variant kNull = Variant::null();
const Variant kTrue = Variant::boolean(true);
const Variant kFalse = Variant::boolean(false);

TEST_F(Calls, EveryArgumentComesBackAndThenTheResultOfAFunctionThatHasOne)
{
    const CallCase<std::vector<Variant>> cases[] = {
        { u"CALL CALLS.KIND(:1)", { Variant(5) }, { Variant(5), Variant(u"integer 5") } },
        { u"CALL CALLS.KIND(:1::INTEGER)", { Variant(5) }, { Variant(5), Variant(u"integer 5") } },
        { u"CALL CALLS.KIND(:1::Character  Varying)", { Variant(u"x") }, { Variant(u"x"), Variant(u"varchar x") } },
        { u"CALL CALLS.KIND(:1::timestamp with\ntime zone)", { Variant(u"2026-01-02 10:00+00") },
            { Variant(u"2026-01-02 10:00+00"), Variant(u"timestamptz") } },
        { u"CALL CALLS.KIND(:1::integer[])", { Variant(u"{1,2,3}") }, { Variant(u"{1,2,3}"), Variant(u"array of 3") } },
        { u"CALL CALLS.KIND(:1::integer)", { kTrue }, { kTrue, Variant(u"integer 1") } },
        { u"CALL CALLS.KIND(:1::character varying)", { kFalse }, { kFalse, Variant(u"varchar 0") } },
        { u"CALL CALLS.KIND(:1::integer)", { Variant(std::int64_t { 7 }) },
            { Variant(std::int64_t { 7 }), Variant(u"integer 7") } },
        { u"CALL CALLS.NEGATE(:1)", { kTrue }, { kTrue, kFalse } },
        { u"CALL CALLS.NEGATE(:1)", { kNull }, { kNull, kNull } },
        { u"CALL CALLS.NEXT_DAY(:1)", { Variant(u"2026-12-31") }, { Variant(u"2026-12-31"), Variant(u"2027-01-01") } },
        { u"CALL CALLS.GREET(:1, :2, :3)", { Variant(u"Ada"), kEmpty, kEmpty },
            { Variant(u"Ada"), kEmpty, kEmpty, Variant(u"Hello, Ada!") } },
        { u"CALL CALLS.GREET(:1, :2, :3)", { Variant(u"Ada"), kEmpty, Variant(u"?") },
            { Variant(u"Ada"), kEmpty, Variant(u"?"), Variant(u"Hello, Ada?") } },
        { u"CALL CALLS.GREET(:1, :2, :3)", { Variant(u"Ada"), Variant(u"Hi"), kNull },
            { Variant(u"Ada"), Variant(u"Hi"), kNull, kNull } },
        { u"CALL CALLS.GREET(:1, :2, :3)", { kEmpty, Variant(u"Hi"), kEmpty },
            { kEmpty, Variant(u"Hi"), kEmpty, kNull } },
        { u"CALL CALLS.PAD(:1, :2, :3)", { Variant(u"ab"), kEmpty, kEmpty },
            { Variant(u"ab"), kEmpty, kEmpty, Variant(u"ab*") } },
        { u"CALL CALLS.BUMP(:1, :2, :3, :4)", { Variant(10), kEmpty, kEmpty, kEmpty },
            { Variant(11), Variant(u"by 1"), kEmpty, kEmpty } },
        { u"CALL CALLS.BUMP(:1, :2, :3, :4)", { Variant(10), kEmpty, kEmpty, Variant(u"+") },
            { Variant(11), Variant(u"+by 1"), kEmpty, Variant(u"+") } },
        { u"CALL CALLS.BUMP(:1, :2, :3, :4)", { Variant(10), kNull, Variant(5), kEmpty },
            { Variant(15), Variant(u"by 5"), Variant(5), kEmpty } },
        { u"CALL CALLS.NVL2(:1, :2)", { kNull, Variant(4) }, { kNull, Variant(4), Variant(4) } },
        { u"CALL CALLS.NVL2(:1, :2)", { Variant(u"a"), Variant(u"b") },
            { Variant(u"a"), Variant(u"b"), Variant(u"a") } },
        { u"CALL CALLS.NVL2(:1, :2)", { kEmpty, kTrue }, { kEmpty, kTrue, kTrue } },
        { u"CALL CALLS.BIGGER(:1, :2)", { Variant(3), Variant(2.5) }, { Variant(3), Variant(2.5), Variant(3.0) } },
        { u"CALL CALLS.APPENDED(:1, :2)", { Variant(u"{1,2}"), Variant(3) },
            { Variant(u"{1,2}"), Variant(3), Variant(u"{1,2,3}") } },
        { u"CALL CALLS.POSITION_OF(:1, :2)", { Variant(2), Variant(u"{1,2,3}") },
            { Variant(2), Variant(u"{1,2,3}"), Variant(2) } },
        { u"CALL CALLS.JOINED(:1::\"any\")", { Variant(u"{a,b,c}") }, { Variant(u"{a,b,c}"), Variant(u"abc") } },
        { u"CALL CALLS.DOUBLED(:1, :2)", { Variant(4), kEmpty }, { Variant(4), Variant(8) } },
        { u"CALL CALLS.NOTHING(:1)", { Variant(4) }, { Variant(4) } },
        { u"CALL CALLS.MAKE_POINT(:1, :2)", { Variant(1), Variant(u"a b") },
            { Variant(1), Variant(u"a b"), Variant(u"(1,\"a b\")") } },
        { u"CALL CALLS.SWAP(:1, :2)", { Variant(1), Variant(u"2") }, { Variant(2), Variant(u"1") } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(vyn::to_utf8(c.sql));
        EXPECT_EQ(call(database, c.sql, c.values), c.expected);
    }
}

TEST_F(Calls, ACallThatCannotRunSaysWhyAndRunsNothing)
{
    const CallCase<std::int32_t> cases[] = {
        { u"CALL CALLS.KIND(:1::text)", { Variant(u"x") }, server_error::unknown_object },
        { u"CALL CALLS.KIND(:1::int)", { Variant(1) }, server_error::unknown_object },
        { u"CALL CALLS.KIND(:1, :2)", { Variant(1), Variant(2) }, server_error::unknown_object },
        { u"CALL CALLS.KIND(:1::\"x'); DROP SCHEMA calls CASCADE; --\")", { Variant(1) },
            server_error::unknown_object },
        { u"CALL CALLS.KIND(:1::integer); DROP SCHEMA calls CASCADE", { Variant(1) },
            server_error::wrong_statement_kind },
        { u"CALL CALLS.KIND(:1::integer; DROP SCHEMA calls CASCADE)", { Variant(1) },
            server_error::wrong_statement_kind },
        { u"CALL CALLS.KIND(:1::text'); DROP SCHEMA calls CASCADE; --')", { Variant(1) },
            server_error::wrong_statement_kind },
        { u"CALL CALLS.KIND(:1::)", { Variant(1) }, server_error::wrong_statement_kind },
        { u"CALL CALLS.SERIES(:1)", { Variant(3) }, server_error::wrong_statement_kind },
        { u"CALL CALLS.PAIRS(:1)", { Variant(3) }, server_error::wrong_statement_kind },
        { u"CALL CALLS.OUT_ROWS(:1, :2, :3)", { Variant(3), kEmpty, kEmpty }, server_error::wrong_statement_kind },
        { u"CALL CALLS.PAD(:1, :2, :3)", { Variant(u"ab"), kEmpty, Variant(u"-") }, server_error::bind_mismatch },
        { u"CALL CALLS.GREET(:1, :2, :3)", { Variant(u"Ada") }, server_error::bind_mismatch },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(vyn::to_utf8(c.sql));
        EXPECT_EQ(vyn::test::error_of([&] { call(database, c.sql, c.values); }), c.expected);
    }
    EXPECT_EQ(
        call(database, u"CALL CALLS.KIND(:1)", { Variant(1) }), (std::vector { Variant(1), Variant(u"integer 1") }));
}

TEST_F(Calls, CreateDynasetGivesEveryRowOfAFunctionAndRefusesAProcedure)
{
    const CallCase<std::string> cases[] = {
        { u"CALL CALLS.SERIES(:1)", { Variant(3) }, "1|\n2|\n3|\n" },
        { u"CALL CALLS.PAIRS(:1)", { Variant(2) }, "1|v1|\n2|v2|\n" },
        { u"CALL CALLS.OUT_ROWS(:1, :2, :3)", { Variant(2), kEmpty, kEmpty }, "1|v1|\n2|v2|\n" },
        { u"CALL CALLS.SERIES(:1)", { Variant(0) }, "" },
        { u"CALL CALLS.KIND(:1::integer[])", { Variant(u"{4,5}") }, "array of 2|\n" },
        { u"CALL CALLS.MAKE_POINT(:1, :2)", { Variant(1), Variant(u"a") }, "1|a|\n" },
        { u"CALL CALLS.GREET(:1, :2, :3)", { Variant(u"Ada"), kEmpty, Variant(u".") }, "Hello, Ada.|\n" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(vyn::to_utf8(c.sql));
        EXPECT_EQ(vyn::test::rows_of(database, c.sql, c.values), c.expected);
    }
    EXPECT_EQ(vyn::test::error_of([&] {
        vyn::test::rows_of(database, u"CALL CALLS.BUMP(:1, :2, :3, :4)", { Variant(1), kEmpty, kEmpty, kEmpty });
    }),
        server_error::wrong_statement_kind);
    EXPECT_EQ(vyn::test::error_of([&] { vyn::test::rows_of(database, u"CALL CALLS.KIND(:1::text)", { Variant(1) }); }),
        server_error::unknown_object);
}

TEST_F(Calls, DescriptionsTellDefaultsSetsResultsAndTypes)
{
    EXPECT_EQ(described(database, u"CALLS", true),
        "16 TVX_OWN\n"
        "18 JOINED result text (ARG1 in 0 \"any\")\n"
        "18 KIND result text (V in 3 integer)\n"
        "18 KIND result text (V in 1 character varying)\n"
        "18 KIND result text (V in 0 timestamp with time zone)\n"
        "18 KIND result text (V in 247 integer[])\n"
        "18 NEGATE result boolean (B in 0 boolean)\n"
        "18 NEXT_DAY result date (D in 0 date)\n"
        "18 GREET result text (NAME in 5 text) (GREETING in 5 text default) (MARK in 5 text default)\n"
        "18 PAD result text (ARG1 in 5 text) (ARG2 in 3 integer default) (ARG3 in 5 text default)\n"
        "17 BUMP (TOTAL in/out 3 integer) (NOTE out 5 text) (STEP in 3 integer default) (TAG in 5 text default)\n"
        "18 NVL2 result anyelement (ARG1 in 0 anyelement) (ARG2 in 0 anyelement)\n"
        "18 BIGGER result anycompatible (A in 0 anycompatible) (B in 0 anycompatible)\n"
        "18 APPENDED result anycompatiblearray (A in 0 anycompatiblearray) (E in 0 anycompatible)\n"
        "18 POSITION_OF result integer (E in 0 anyelement) (V in 0 anyarray)\n"
        "18 SERIES set integer (N in 3 integer)\n"
        "18 PAIRS set record (N in 3 integer)\n"
        "18 OUT_ROWS set record (N in 3 integer) (K out 3 integer) (V out 5 text)\n"
        "18 DOUBLED integer (A in 3 integer) (TWICE out 3 integer)\n"
        "18 NOTHING void (A in 3 integer)\n"
        "18 MAKE_POINT result calls.point2 (X in 3 integer) (Y in 5 text)\n"
        "18 SWAP record (A in/out 3 integer) (B in/out 5 text)\n"
        "18 TYPED result calls.percent (P in 2 calls.small_percent) (M in 2 money) (R in 68 regclass) "
        "(C in 5 ext.citext) (T in 0 timestamp without time zone) (A in 0 anyelement)\n"
        "18 QUOTED result integer (Total, Net in 3 integer) (ARG2 in 3 integer) (say \"x\" \\ in 5 text)\n");
}

// The description of the subprogram of `name` in a package's list.
Ref<Dispatch> subprogram_named(Dispatch& subprograms, std::u16string_view name)
{
    for (std::int16_t i = 0; i < subprograms.get("Count").to_int16(); ++i) {
        auto entry = client::list_entry(subprograms, i);
        if (entry->get("Name").to_string() == name)
            return entry->get("Value").to_object();
    }
    return nullptr;
}

// A package's list names its routines at once and reads each one whole when it is asked for: from
// the server as it is then, and not at all once the database it came from is closed.
TEST_F(Calls, ARoutineIsReadWhenItIsAskedForAndFailsClearlyWhenItCannotBe)
{
    auto subprograms
        = client::attribute_value(*client::Database(database).describe(u"CALLS"), u"subprograms").to_object();
    auto kept = subprogram_named(*subprograms, u"GREET");
    ASSERT_TRUE(cluster().run_sql(kName, "DROP FUNCTION calls.negate(boolean)"));
    EXPECT_EQ(vyn::test::error_of([&] { subprogram_named(*subprograms, u"NEGATE"); }), server_error::unknown_object);
    database = nullptr;
    EXPECT_EQ(
        vyn::test::error_of([&] { subprogram_named(*subprograms, u"NEXT_DAY"); }), server_error::backend_unavailable);
    auto arguments = client::attribute_value(*kept, u"Arguments").to_object();
    EXPECT_EQ(arguments->get("Count").to_int32(), 3);
    EXPECT_EQ(subprogram_named(*subprograms, u"GREET"), kept);
}

using RunFunction = void (*)(Dispatch&, std::int32_t, double*, String*);

// The generator's C++ for ADJUST_BONUS, compiled and run against the cluster.
TEST_F(Sample, GeneratedCppCallsTheProcedureAndReadsItsValuesBack)
{
    auto database = open(u"tvxpg", u"HALVO/halvo");
    auto generator = vyn::make<vyn::codegen::SPCodeGenerator>();
    generator->SetDatabase(database);
    vyn::test::TemporaryFolder dir;
    // Pairs each form of generated code with the body that drives it. The function takes its
    // in-out values by reference, while the class wants its fields set before execute and read
    // back afterwards.
    const std::pair<std::string, std::string> variants[] = {
        { vyn::to_utf8(generator->GetCode(u"PAYROLL", u"ADJUST_BONUS")),
            "    PAYROLL_ADJUST_BONUS(database, emp_id, *bonus, *note);\n" },
        { vyn::to_utf8(generator->GetClassCode(u"PAYROLL", u"ADJUST_BONUS")),
            "    PAYROLL_ADJUST_BONUS call;\n    call.EMP_ID = emp_id;\n    call.BONUS = *bonus;\n"
            "    call.execute(database);\n    *bonus = call.BONUS;\n    *note = call.NOTE;\n" },
    };
    int index = 0;
    for (const auto& [code, driver] : variants) {
        // C linkage keeps the name run unmangled, so that dlsym can find it whichever form of code
        // was generated.
        auto source = code
            + "\nextern \"C\" __attribute__((visibility(\"default\"))) void run(vyn::Dispatch& database, "
              "std::int32_t emp_id, double* bonus, vyn::String* note)\n{\n"
            + driver + "}\n";
        auto file = dir / fmt::format("call{}.cpp", index);
        // The increment sits in the second name so that source and library share a number, as in
        // call0.cpp and call0.so. A new name per variant also keeps dlopen from handing back a
        // library it has already loaded.
        auto library = dir / fmt::format("call{}.so", index++);
        std::ofstream(file) << source;
        // With -Werror a mere warning in the generated code fails the test.
        auto compiled = run_program({ VYN_CXX_COMPILER, "-std=c++20", "-Wall", "-Werror", "-shared", "-fPIC",
            "-I" VYN_RUNTIME_INCLUDE, "-o", library.string(), file.string() });
        ASSERT_EQ(compiled.status, 0) << compiled.output << source;
        // RTLD_NOW resolves function symbols at load time, so a missing one fails here with a
        // message and not in the middle of the call.
        void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << ::dlerror();
        auto run = reinterpret_cast<RunFunction>(::dlsym(handle, "run"));
        double bonus = 10;
        String note;
        // The bonus of 10 goes in and 10 + 5 = 15 comes out through the same pointer, together
        // with the note.
        run(*database, 5, &bonus, &note);
        EXPECT_EQ(bonus, 15);
        EXPECT_EQ(note, u"bonus of 5 is 15");
        ::dlclose(handle);
    }
}

// A script of vynhost against the cluster's sample.
Outcome host_script(const std::string& script, std::u16string_view alias = u"tvxpg")
{
    std::vector<std::string> command { VYN_HOST, std::string(VYN_SCRIPTS) + "/" + script };
    return run_program(command,
        { "VYN_SAMPLE_ALIAS=" + vyn::to_utf8(alias), std::string("VYN_REGISTRY=") + VYN_REGISTRY_FILE,
            std::string("TVX_ALIASES=") + std::getenv("TVX_ALIASES") });
}

TEST_F(Sample, TheControlsWorkedExamplesRunAsOnTheEmbeddedSampleThroughEachServer)
{
    for (auto kind : kServers) {
        if (!cluster().serves(kind))
            continue;
        SCOPED_TRACE(name_of(kind));
        auto outcome = host_script("worked_examples.lua", alias_of(kind));
        EXPECT_EQ(outcome.status, 0) << outcome.output;
        outcome = host_script("connect.lua", alias_of(kind));
        EXPECT_EQ(outcome.status, 0) << outcome.output;
    }
}

TEST_F(Sample, GeneratedLuaCallsTheProcedureThroughTheControl)
{
    auto outcome = host_script("pg_procedures.lua");
    EXPECT_EQ(outcome.status, 0) << outcome.output;
}

}
}

namespace tarvex::postgres::test {
namespace {

// A cluster of the test's own, so that stopping it stops nobody else's session.
TEST(Fault, TheServerStoppedMidSessionGivesOneMessageAndANewConnectWorksAfterARestart)
{
    vyn::test::TemporaryFolder folder;
    const auto& dir = folder.path();
    auto script = std::string(VYN_PG_CLUSTER_SCRIPT);
    ASSERT_EQ(run_program({ script, "start", dir.string() }).status, 0);
    ASSERT_EQ(run_program({ script, "sample", dir.string() }).status, 0);
    // Both clusters use the same port number and are told apart by their socket folders. The owner
    // is the same account, so it is copied from the shared cluster.
    Cluster own { dir, cluster().owner };
    {
        Aliases aliases("fault = " + own.uri("tvxd") + "\n");
        // The script gets the cluster script and the folder, so it can stop and restart the server
        // while its own session is open.
        auto outcome = run_program({ VYN_HOST, std::string(VYN_SCRIPTS) + "/pg_fault.lua", script, dir.string() },
            { std::string("VYN_REGISTRY=") + VYN_REGISTRY_FILE,
                std::string("TVX_ALIASES=") + std::getenv("TVX_ALIASES") });
        // An expectation lets the test go on after a failure, so the cluster is still stopped
        // below.
        EXPECT_EQ(outcome.status, 0) << outcome.output;
    }
    run_program({ script, "stop", dir.string() });
}

}
}
