// PostgreSQL as it is deployed: a role that may create nothing, logins refused for each of their
// reasons, a login whose search_path puts its own objects first, a host that dies mid-statement,
// and names of the kinds the sample does not hold.

#include "PostgresSupport.h"
#include "Session.h"
#include "SqlText.h"
#include "tarvex/CatalogQueries.h"
#include "tarvex/Server.h"
#include "tarvex/ServerErrors.h"
#include "vyn/test/Errors.h"

#include <fmt/format.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace tarvex::postgres::test {
namespace {

using vyn::Dispatch;
using vyn::Ref;
using vyn::String;
using vyn::Variant;

TEST_F(OwnDatabase, ARoleThatMayCreateNothingUnderReadOnlyTransactionsBrowses)
{
    ASSERT_TRUE(cluster().run_sql(kName, R"sql(
CREATE SCHEMA tvx_own AUTHORIZATION tvx_own;
CREATE TABLE tvx_own.t (a integer PRIMARY KEY, b text);
ALTER TABLE tvx_own.t OWNER TO tvx_own;
REVOKE CREATE, TEMPORARY ON DATABASE tvx_own FROM PUBLIC, tvx_own;
ALTER ROLE tvx_own SET default_transaction_read_only = on;
)sql"));
    auto database = open();
    EXPECT_EQ(column_of(database, catalog::kTablesQuery, { u"TVX_OWN" }), std::vector<String> { u"T" });
    EXPECT_EQ(column_of(database, catalog::kColumnsQuery, { u"T", u"TVX_OWN" }), (std::vector<String> { u"A", u"B" }));
    EXPECT_EQ(column_of(database, u"select column_name from all_tab_columns where table_name = :1", { u"T" }),
        (std::vector<String> { u"A", u"B" }));
    EXPECT_EQ(client::Database(database).describe(u"T")->get("Type").to_int32(), object_type::table);
    EXPECT_EQ(vyn::test::error_of([&] { rows_of(database, u"select * from pg_temp.no_such_view", {}); }),
        server_error::sql_error);
}

// The trap a user can set for the session's own checks: objects of pg_catalog's names in a schema
// the login's search_path puts before pg_catalog.
TEST_F(OwnDatabase, TheDbaTestAndTheRoleGateReadPgCatalogOnly)
{
    ASSERT_TRUE(cluster().run_sql(kName, R"sql(
CREATE SCHEMA tvx_own AUTHORIZATION tvx_own;
SET ROLE tvx_own;
CREATE VIEW tvx_own.pg_roles AS SELECT oid, rolname, true AS rolsuper FROM pg_catalog.pg_roles;
CREATE VIEW tvx_own.dba_role_privs AS SELECT 'TVX_OWN'::text AS grantee, 'DBA'::text AS granted_role;
RESET ROLE;
ALTER ROLE tvx_own SET search_path = tvx_own, pg_catalog;
)sql"));
    auto database = open();
    // The trap is set: the login's unqualified pg_roles is its own view.
    EXPECT_EQ(column_of(database, u"select bool_and(rolsuper) from pg_roles", {}), std::vector<String> { u"True" });
    const std::pair<std::u16string_view, std::int32_t> refused[] = {
        { catalog::kRoleQuery, server_error::no_privilege },
        { u"select granted_role from sys.dba_role_privs", server_error::no_privilege },
        { u"select * from pg_temp.dba_role_privs", server_error::sql_error },
    };
    for (auto [sql, number] : refused) {
        SCOPED_TRACE(vyn::to_utf8(sql));
        std::vector<String> binds;
        if (sql == catalog::kRoleQuery)
            binds.emplace_back(u"TVX_OWN");
        EXPECT_EQ(vyn::test::error_of([&] { rows_of(database, sql, binds); }), number);
    }
}

struct RefusedLogin {
    std::string_view name;
    std::string alias;
    String connect;
    std::int32_t number;
    std::string_view says;
};

TEST_F(OwnDatabase, EachRefusedLoginHasItsOwnNumberAndNoMessageHoldsThePassword)
{
    ASSERT_TRUE(cluster().run_sql("postgres",
        fmt::format("SET client_min_messages = warning; DROP ROLE IF EXISTS tvx_lim; CREATE ROLE tvx_lim LOGIN "
                    "CONNECTION LIMIT 0 PASSWORD '{}';",
            password)));
    Aliases login_aliases(fmt::format("nodb = {}\nbadoption = {}\nown = {}\n", cluster().uri("tvx_no_such_database"),
        cluster().uri(kName, "&options=-c%20tvx_no_such_setting.x%3D1%20-c%20work_mem%3Dlots"), cluster().uri(kName)));
    auto with_password = vyn::from_utf8("/" + password);
    String with_nul = u"TVX_OWN/" + vyn::from_utf8(password);
    with_nul += u'\0';
    const RefusedLogin cases[] = {
        { "wrong password", "own", u"TVX_OWN/not-the-password", server_error::login_failed, "" },
        { "unknown database", "nodb", u"TVX_OWN" + with_password, server_error::unknown_database, "SQLSTATE 3D000" },
        { "refused option", "badoption", u"TVX_OWN" + with_password, server_error::startup_option_refused, "work_mem" },
        { "too many connections", "own", u"TVX_LIM" + with_password, server_error::too_many_connections,
            "SQLSTATE 53300" },
        { "NUL in the password", "own", with_nul, server_error::login_failed, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto raised = vyn::test::raised_by(
            [&] { client::Session(vyn::make<server::Session>()).open_database(vyn::from_utf8(c.alias), c.connect); });
        ASSERT_TRUE(raised);
        EXPECT_EQ(raised->number, c.number);
        const auto& text = raised->text;
        EXPECT_EQ(text.find(password), std::string::npos) << text;
        EXPECT_NE(text.find(c.says), std::string::npos) << text;
    }
    cluster().run_sql("postgres", "SET client_min_messages = warning; DROP ROLE IF EXISTS tvx_lim;");
}

TEST_F(OwnDatabase, ServerErrorsCarryTheirSqlstateDetailAndHint)
{
    ASSERT_TRUE(cluster().run_sql(kName,
        "CREATE TABLE public.k (a integer PRIMARY KEY); ALTER TABLE public.k OWNER TO "
        "tvx_own; INSERT INTO public.k VALUES (1);"));
    auto database = open();
    const std::pair<std::u16string_view, std::vector<std::string_view>> cases[] = {
        { u"insert into public.k values (1)",
            { "duplicate key", "(SQLSTATE 23505)", "DETAIL: Key (a)=(1) already exists." } },
        { u"select public.no_such_function(1)", { "(SQLSTATE 42883)", "HINT: No function matches" } },
    };
    for (const auto& [sql, parts] : cases) {
        SCOPED_TRACE(vyn::to_utf8(sql));
        auto raised = vyn::test::raised_by([&] {
            std::vector<Variant> arguments { Variant(String(sql)) };
            database->invoke(database->id_of("ExecuteSQL"), vyn::InvokeKind::Method, arguments);
        });
        ASSERT_TRUE(raised);
        EXPECT_EQ(raised->number, server_error::sql_error);
        const auto& text = raised->text;
        for (auto part : parts)
            EXPECT_NE(text.find(part), std::string::npos) << text;
    }
}

// A host killed while its statement runs: the server ends the statement by itself.
TEST_F(OwnDatabase, AStatementOfAHostThatDiedEndsOnTheServer)
{
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        try {
            rows_of(open(), u"select pg_sleep(120) -- tvx dead host", {});
        } catch (...) {
        }
        ::_exit(0);
    }
    const std::string running
        = "select count(*) from pg_stat_activity where query like $$%tvx dead host%$$ and pid <> pg_backend_pid()";
    auto wait_for = [&](std::string_view count, std::chrono::seconds limit) {
        auto end = std::chrono::steady_clock::now() + limit;
        while (cluster().query_sql("postgres", running) != fmt::format("{}\n", count)) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return true;
    };
    bool started = wait_for("1", std::chrono::seconds(20));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ASSERT_TRUE(started);
    EXPECT_TRUE(wait_for("0", std::chrono::seconds(10)));
}

// Names of the kinds the sample has none of: users whose names are prefixes of one another, two
// tables of one name in two cases, a dropped column, names with `z` and `$`, a Boolean column, and
// two users' objects of one name.
class Names : public OwnDatabase {
protected:
    void SetUp() override
    {
        OwnDatabase::SetUp();
        ASSERT_TRUE(cluster().run_sql(kName, fmt::format(R"sql(
CREATE SCHEMA aaa;
CREATE TABLE aaa.dept (id integer);
CREATE TABLE aaa.payroll (id integer);
CREATE SCHEMA payroll;
CREATE FUNCTION payroll.total() RETURNS integer LANGUAGE sql AS $$SELECT 1$$;
GRANT USAGE ON SCHEMA aaa, payroll TO PUBLIC;
CREATE SCHEMA scott AUTHORIZATION tvx_own;
CREATE SCHEMA scott2 AUTHORIZATION tvx_own;
SET ROLE tvx_own;
CREATE TABLE scott.emp (id integer PRIMARY KEY, active boolean, gone integer, "zeta$" integer);
ALTER TABLE scott.emp DROP COLUMN gone;
INSERT INTO scott.emp VALUES (1, true, 3);
CREATE TABLE scott.orders (a integer);
CREATE TABLE scott."Orders" (b integer);
CREATE TABLE scott.zed$1 (z integer);
CREATE TABLE scott.dept (deptno integer);
CREATE TABLE scott2.bonus (id integer);
)sql")));
        database = open();
    }

    Ref<Dispatch> database;
};

struct QueryCase {
    std::u16string_view sql;
    std::vector<String> binds;
    std::vector<String> rows;
};

TEST_F(Names, EachNameIsFoundAndShownRight)
{
    const QueryCase cases[] = {
        { catalog::kTablesQuery, { u"SCOTT" }, { u"EMP", u"ORDERS", u"Orders", u"ZED$1", u"DEPT" } },
        { catalog::kTablesQuery, { u"SCOTT2" }, { u"BONUS" } },
        { catalog::kColumnsQuery, { u"EMP", u"SCOTT" }, { u"ID", u"ACTIVE", u"ZETA$" } },
        { catalog::kColumnsQuery, { u"ORDERS", u"SCOTT" }, { u"A" } },
        { catalog::kColumnsQuery, { u"Orders", u"SCOTT" }, { u"B" } },
        { catalog::kColumnsQuery, { u"ZED$1", u"SCOTT" }, { u"Z" } },
        { u"select column_name from all_tab_columns where owner = :1 and table_name = :2", { u"SCOTT", u"EMP" },
            { u"ID", u"ACTIVE", u"ZETA$" } },
        { u"select table_name from all_tables where owner = :1", { u"SCOTT2" }, { u"BONUS" } },
        { u"select column_name from all_cons_columns where owner = :1 and table_name = :2", { u"SCOTT", u"EMP" },
            { u"ID" } },
        { u"select active from scott.emp", {}, { u"True" } },
        { u"select table_name from all_tables where table_name like :1", { u"ZED%" }, { u"ZED$1" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(vyn::to_utf8(c.sql) + " " + (c.binds.empty() ? "" : vyn::to_utf8(c.binds.front())));
        EXPECT_EQ(column_of(database, c.sql, c.binds), c.rows);
    }
}

TEST_F(Names, DescribeFindsTheCallersOwnObjectAndNoOtherUsersTableHidesAPackage)
{
    auto described = [&](std::u16string_view name) {
        auto description = client::Database(database).describe(name);
        return fmt::format("{} {}", description->get("Type").to_int32(),
            vyn::to_utf8(client::attribute_value(*description, u"owner").to_string()));
    };
    EXPECT_EQ(described(u"DEPT"), fmt::format("{} SCOTT", object_type::table));
    EXPECT_EQ(described(u"AAA.DEPT"), fmt::format("{} AAA", object_type::table));
    EXPECT_EQ(described(u"PAYROLL"), fmt::format("{} {}", object_type::package, shown_name(cluster().owner)));
    EXPECT_EQ(described(u"AAA.PAYROLL"), fmt::format("{} AAA", object_type::table));
    // Of two tables whose names differ only in case, the one spelled as bound, else the folded one.
    auto name_of_described = [&](std::u16string_view name) {
        auto description = client::Database(database).describe(name);
        return vyn::to_utf8(client::attribute_value(*description, u"name").to_string());
    };
    EXPECT_EQ(name_of_described(u"Orders"), "Orders");
    EXPECT_EQ(name_of_described(u"ORDERS"), "ORDERS");
}

}
}
