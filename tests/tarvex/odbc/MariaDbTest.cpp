#include "Session.h"
#include "tarvex/CatalogQueries.h"
#include "tarvex/Client.h"
#include "tarvex/ServerErrors.h"
#include "vyn/codegen/SPCodeGenerator.h"
#include "vyn/test/DatabaseText.h"
#include "vyn/test/Errors.h"
#include "vyn/test/TemporaryFolder.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <span>

// The ODBC backend against the throwaway MariaDB server that ./run test starts
// (TVX_MARIADB_SERVER), reached through Debian's MariaDB ODBC driver.
namespace tarvex::odbc::test {
namespace {

using vyn::Dispatch;
using vyn::Ref;
using vyn::String;
using vyn::Variant;
using vyn::test::executed;
using vyn::test::rows_of;

std::string server_folder()
{
    const char* dir = std::getenv("TVX_MARIADB_SERVER");
    return dir ? dir : "";
}

std::string socket_path()
{
    return server_folder() + "/mysqld.sock";
}

// An alias file of the test's own: the sample, a data source that is not there and one whose
// location names a password.
class MariaDb : public testing::Test {
protected:
    void SetUp() override
    {
        std::ofstream(m_dir / "aliases") << fmt::format(
            "tvxmaria = odbc:Driver=MariaDB;Socket={0};Database=HALVO;CHARSET=utf8mb4\n"
            "dead = odbc:Driver=MariaDB;Socket={1};Database=HALVO\n"
            "nodriver = odbc:Driver=NoSuchDriver;Database=HALVO\n"
            "named = odbc:Driver=MariaDB;Socket={0};PWD=inline\n"
            "open = odbc:Driver={{MariaDB\n",
            socket_path(), (m_dir / "nowhere.sock").string());
        ::setenv("TVX_ALIASES", (m_dir / "aliases").c_str(), 1);
    }

    Ref<Dispatch> open(std::u16string_view alias = u"tvxmaria", std::u16string_view connect = u"HALVO/halvo")
    {
        return client::Session(session).open_database(alias, connect);
    }

    std::string error_text() const { return vyn::to_utf8(client::Session(session).last_error_text()); }

    vyn::test::TemporaryFolder m_dir;
    Ref<Dispatch> session = vyn::make<server::Session>();
};

struct LoginCase {
    std::u16string_view alias;
    std::u16string_view connect;
    std::int32_t number;
};

TEST_F(MariaDb, LoginsPassUserAndPasswordAsBracedAttributesAndNoMessageHoldsThePassword)
{
    const LoginCase cases[] = {
        { u"tvxmaria", u"HALVO/halvo", 0 },
        { u"tvxmaria", u"O'HARA/ohara", 0 },
        { u"tvxmaria", u"HALVO/secret-guess", server_error::login_failed },
        { u"tvxmaria", u"NOBODY/secret-guess", server_error::login_failed },
        // A password that tries to end its braces and name another data source.
        { u"tvxmaria", u"HALVO/secret-guess};DSN=other;PWD={halvo", server_error::login_failed },
        { u"tvxmaria", u"/secret-guess", server_error::login_failed },
        { u"dead", u"HALVO/secret-guess", server_error::backend_unavailable },
        { u"nodriver", u"HALVO/secret-guess", server_error::alias_file_malformed },
        { u"named", u"HALVO/secret-guess", server_error::alias_file_malformed },
        { u"open", u"HALVO/secret-guess", server_error::alias_file_malformed },
    };
    std::string login_message;
    for (const auto& c : cases) {
        SCOPED_TRACE(vyn::to_utf8(c.connect) + " at " + vyn::to_utf8(c.alias));
        EXPECT_EQ(vyn::test::error_of([&] { open(c.alias, c.connect); }), c.number) << error_text();
        if (c.number == 0)
            continue;
        auto text = error_text();
        EXPECT_EQ(text.find("secret-guess"), std::string::npos) << text;
        if (c.number == server_error::login_failed) {
            EXPECT_TRUE(login_message.empty() || text == login_message) << text;
            login_message = text;
        }
    }
}

TEST_F(MariaDb, UsersAreTheDatabasesThatHoldTablesOrNoRoutines)
{
    auto database = open();
    EXPECT_EQ(
        rows_of(database, u"select username, user_id from all_users"), "HALVO|1|\nO'HARA|2|\nSCOTT|4|\nSYSTEM|5|\n");
    EXPECT_EQ(rows_of(database, u"select name from all_source where type = 'PACKAGE' and line = 1"), "PAYROLL|\n");
    EXPECT_EQ(rows_of(database, u"select distinct name from all_source where type = 'PACKAGE' and owner = :1",
                  { Variant(String(u"HALVO")) }),
        "PAYROLL|\n");
    // Nobody holds DBA on an ODBC data source.
    EXPECT_EQ(rows_of(database, u"select granted_role from sys.dba_role_privs where grantee = :1",
                  { Variant(String(u"SYSTEM")) }),
        "");
}

struct CatalogCase {
    std::vector<const char16_t*> binds;
    std::u16string_view query;
    const char* rows;
};

void expect_rows(const Ref<Dispatch>& database, std::span<const CatalogCase> cases)
{
    for (const auto& c : cases) {
        std::vector<Variant> binds;
        for (const auto* bind : c.binds)
            binds.emplace_back(String(bind));
        SCOPED_TRACE(vyn::to_utf8(c.query) + " with " + vyn::to_utf8(c.binds.front()));
        EXPECT_EQ(rows_of(database, c.query, binds), c.rows);
    }
}

TEST_F(MariaDb, TheControlsCatalogQueriesAnswerFromTheCatalogFunctions)
{
    auto database = open();
    const CatalogCase cases[] = {
        { { u"SCOTT" }, tarvex::catalog::kTablesQuery, "DEPT|\nORDERS|\nORDER_LINES|\n" },
        // A name bound in another case finds the one stored.
        { { u"scott" }, tarvex::catalog::kTablesQuery, "DEPT|\nORDERS|\nORDER_LINES|\n" },
        // "_" and "%" are no patterns: ORDER_LINES's "_" matches no other character.
        { { u"SC_TT" }, tarvex::catalog::kTablesQuery, "" },
        { { u"%" }, tarvex::catalog::kTablesQuery, "" },
        { { u"PAYROLL" }, tarvex::catalog::kTablesQuery, "" },
        { { u"ORDERS", u"SCOTT" }, tarvex::catalog::kColumnsQuery, "ORDER_ID|\nDEPTNO|\nQTY|\nSTATUS|\n" },
        { { u"ORDER%", u"SCOTT" }, tarvex::catalog::kColumnsQuery, "" },
        { { u"IT'S", u"O'HARA" }, tarvex::catalog::kColumnsQuery, "ID|\nWHAT|\n" },
        { { u"ORDERS", u"ORDERS", u"SCOTT", u"SCOTT" }, tarvex::catalog::kConstraintsQuery,
            "ORDER_ID|P|\nDEPTNO|R|\nQTY|C|\n" },
        { { u"ORDER_LINES", u"ORDER_LINES", u"SCOTT", u"SCOTT" }, tarvex::catalog::kConstraintsQuery,
            "ORDER_ID|P|\nLINE_NO|P|\nORDER_ID|R|\n" },
        { { u"ORDERS", u"ORDERS", u"HALVO", u"HALVO" }, tarvex::catalog::kConstraintsQuery, "ORDER_ID|P|\n" },
        // A table and its owner bound in another case are found under their stored names.
        { { u"orders", u"scott" }, tarvex::catalog::kColumnsQuery, "ORDER_ID|\nDEPTNO|\nQTY|\nSTATUS|\n" },
        { { u"Order_Lines", u"Scott" }, tarvex::catalog::kColumnsQuery, "ORDER_ID|\nLINE_NO|\nITEM|\n" },
        { { u"orders", u"orders", u"scott", u"scott" }, tarvex::catalog::kConstraintsQuery,
            "ORDER_ID|P|\nDEPTNO|R|\nQTY|C|\n" },
        // The database's own catalogs are no users, in any case.
        { { u"user", u"mysql" }, tarvex::catalog::kColumnsQuery, "" },
        { { u"USER", u"MYSQL" }, tarvex::catalog::kColumnsQuery, "" },
        { { u"user", u"user", u"mysql", u"mysql" }, tarvex::catalog::kConstraintsQuery, "" },
    };
    expect_rows(database, cases);
}

// MariaDB keeps table names in their case, and compares them in any case.
TEST_F(MariaDb, TablesWhoseNamesDifferOnlyInCaseEachGiveTheirOwnColumns)
{
    auto database = open();
    auto drop = [&] {
        executed(database, u"drop table if exists HALVO.Pair");
        executed(database, u"drop table if exists HALVO.PAIR");
    };
    drop();
    executed(database, u"create table HALVO.Pair (A INT, B INT)");
    executed(database, u"create table HALVO.PAIR (C INT)");
    const CatalogCase cases[] = {
        { { u"Pair", u"HALVO" }, tarvex::catalog::kColumnsQuery, "A|\nB|\n" },
        { { u"PAIR", u"HALVO" }, tarvex::catalog::kColumnsQuery, "C|\n" },
        { { u"Pair", u"halvo" }, tarvex::catalog::kColumnsQuery, "A|\nB|\n" },
        { { u"PAIR", u"halvo" }, tarvex::catalog::kColumnsQuery, "C|\n" },
    };
    expect_rows(database, cases);
    drop();
}

TEST_F(MariaDb, StatementsBindTheirValuesAndNeverSpliceThem)
{
    auto database = open();
    const std::u16string_view hostile = u"x' OR '1'='1";
    EXPECT_EQ(rows_of(database, u"select NAME from HALVO.CUSTOMERS where NAME = :1", { Variant(String(hostile)) }), "");
    EXPECT_EQ(rows_of(database, u"select :1, ':1' from HALVO.CUSTOMERS where CUST_ID = :2",
                  { Variant(String(hostile)), Variant(std::int32_t { 2 }) }),
        "x' OR '1'='1|:1|\n");
    EXPECT_EQ(rows_of(database, u"select CUST_ID, NAME from HALVO.CUSTOMERS where CUST_ID = :1 or CUST_ID = :1",
                  { Variant(std::int64_t { 1 }) }),
        "1|Ada Lovelace|\n");
    EXPECT_EQ(
        rows_of(database, u"select AMOUNT from HALVO.ORDERS where ORDER_ID = :1", { Variant(1002.0) }), "99.5|\n");
    EXPECT_EQ(executed(database, u"update HALVO.ORDERS set AMOUNT = AMOUNT + :1 where ORDER_ID >= :2",
                  { Variant(1.0), Variant(std::int32_t { 1002 }) }),
        "2");
    EXPECT_EQ(executed(database, u"update HALVO.ORDERS set AMOUNT = AMOUNT - :1 where ORDER_ID >= :2",
                  { Variant(1.0), Variant(std::int32_t { 1002 }) }),
        "2");
}

struct RefusalCase {
    std::u16string_view sql;
    std::vector<Variant> binds;
    bool rows;
    std::int32_t number;
};

TEST_F(MariaDb, StatementsOfTheWrongKindOrWithTheWrongValuesAreRefusedBeforeTheyRun)
{
    auto database = open();
    const RefusalCase cases[] = {
        { u"select 1; delete from HALVO.ORDERS", {}, true, server_error::several_statements },
        { u"select 1 from HALVO.ORDERS", {}, false, server_error::wrong_statement_kind },
        { u"delete from HALVO.ORDERS where ORDER_ID = :1", { Variant(std::int32_t { 1001 }) }, true,
            server_error::wrong_statement_kind },
        { u"select :2 from HALVO.ORDERS", { Variant(std::int32_t { 1 }) }, true, server_error::bind_mismatch },
        { u"select :1 from HALVO.ORDERS", { Variant(std::int32_t { 1 }), Variant(std::int32_t { 2 }) }, true,
            server_error::bind_mismatch },
        { u"select * from HALVO.NO_SUCH_TABLE", {}, true, server_error::sql_error },
        { u"delete from SCOTT.ORDERS", {}, false, server_error::sql_error },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(vyn::to_utf8(c.sql));
        EXPECT_EQ(vyn::test::error_of([&] {
            if (c.rows)
                rows_of(database, c.sql, c.binds);
            else
                executed(database, c.sql, c.binds);
        }),
            c.number);
    }
    EXPECT_EQ(rows_of(database, u"select count(*) from HALVO.ORDERS"), "3|\n");
    EXPECT_EQ(rows_of(database, u"select count(*) from SCOTT.ORDERS"), "2|\n");
}

TEST_F(MariaDb, AServerErrorKeepsItsSqlState)
{
    auto database = open();
    EXPECT_EQ(
        vyn::test::error_of([&] { rows_of(database, u"select * from HALVO.NO_SUCH_TABLE"); }), server_error::sql_error);
    EXPECT_NE(error_text().find("[42S02]"), std::string::npos) << error_text();
    EXPECT_NE(error_text().find("(SQLSTATE 42S02) in: select"), std::string::npos) << error_text();
}

TEST_F(MariaDb, CallsGiveEveryArgumentsValueAndAFunctionsResult)
{
    auto database = open();
    const std::u16string_view hostile = u"x'); DROP TABLE HALVO.ORDERS; --";
    EXPECT_EQ(executed(database, u"CALL HALVO.PAYROLL.ADJUST_BONUS(:1, :2, :3)",
                  { Variant(std::int32_t { 7 }), Variant(100.5), Variant() }),
        "7|107.5|bonus of 7 is 107.50|");
    EXPECT_EQ(executed(database, u"CALL PAYROLL.ADJUST_BONUS(:1, :2, :3)",
                  { Variant(std::int32_t { 1 }), Variant::null(), Variant() }),
        // MariaDB's driver gives a NULL text argument back as an empty text.
        "1|NULL||");
    EXPECT_EQ(executed(database, u"CALL PAYROLL.GREETING(:1)", { Variant(String(hostile)) }),
        "x'); DROP TABLE HALVO.ORDERS; --|hello, x'); DROP TABLE HALVO.ORDERS; --|");
    EXPECT_EQ(executed(database, u"call payroll.staff_count()"), "2|");
    EXPECT_EQ(executed(database, u"CALL PAYROLL.RAISE_SALARY(:1, :2)",
                  { Variant(std::int32_t { 7 }), Variant(std::int32_t { 5 }) }),
        "7|5|");
    EXPECT_EQ(rows_of(database, u"select count(*) from HALVO.ORDERS"), "3|\n");
}

TEST_F(MariaDb, ACallOfNoRoutineOrWithTheWrongValuesIsRefused)
{
    auto database = open();
    EXPECT_EQ(vyn::test::error_of([&] { executed(database, u"CALL PAYROLL.NO_SUCH(:1)", { Variant(1.0) }); }),
        server_error::unknown_object);
    EXPECT_EQ(vyn::test::error_of([&] {
        executed(database, u"CALL PAYROLL.GREETING(:1, :2)", { Variant(1.0), Variant(2.0) });
    }),
        server_error::unknown_object);
    EXPECT_EQ(
        vyn::test::error_of([&] { executed(database, u"CALL PAYROLL.GREETING(:1)"); }), server_error::bind_mismatch);
    EXPECT_EQ(vyn::test::error_of([&] { rows_of(database, u"CALL PAYROLL.STAFF_COUNT()"); }),
        server_error::wrong_statement_kind);
}

// What one run of the generated calling code gave back.
struct CallingCodeResults {
    double bonus = 0;
    String note;
    String greeting;
    std::int32_t staff = 0;
};

using CallingCodeRun = void (*)(Dispatch&, const String&, CallingCodeResults&);

// The generated code of one variant for every routine of PAYROLL, and a driver that calls each.
struct CallingCodeCase {
    std::string name;
    String (vyn::codegen::SPCodeGenerator::*variant)(vyn::StringView, vyn::StringView, std::int32_t);
    std::string_view driver;
};

const CallingCodeCase kCallingCodeCases[] = {
    { "function", &vyn::codegen::SPCodeGenerator::GetCode,
        "    results.bonus = 100.5;\n"
        "    PAYROLL_ADJUST_BONUS(database, 7, results.bonus, results.note);\n"
        "    results.greeting = PAYROLL_GREETING(database, who);\n"
        "    results.staff = PAYROLL_STAFF_COUNT(database);\n"
        "    PAYROLL_RAISE_SALARY(database, 7, 0.5);\n" },
    { "class", &vyn::codegen::SPCodeGenerator::GetClassCode,
        "    PAYROLL_ADJUST_BONUS adjust;\n    adjust.EMP_ID = 7;\n    adjust.BONUS = 100.5;\n"
        "    adjust.execute(database);\n    results.bonus = adjust.BONUS;\n    results.note = adjust.NOTE;\n"
        "    PAYROLL_GREETING greeting;\n    greeting.WHO = who;\n    results.greeting = greeting.execute(database);\n"
        "    results.staff = PAYROLL_STAFF_COUNT().execute(database);\n"
        "    PAYROLL_RAISE_SALARY raise;\n    raise.EMP_ID = 7;\n    raise.PERCENT = 0.5;\n"
        "    raise.execute(database);\n" },
};

TEST_F(MariaDb, GeneratedCppCallsEveryRoutineWithEveryValueRight)
{
    auto database = open();
    auto generator = vyn::make<vyn::codegen::SPCodeGenerator>();
    generator->SetDatabase(database);
    const String hostile = u"x'); DROP TABLE HALVO.ORDERS; --";
    for (const auto& run_case : kCallingCodeCases) {
        SCOPED_TRACE(run_case.name);
        std::string source;
        for (auto routine : { u"ADJUST_BONUS", u"GREETING", u"STAFF_COUNT", u"RAISE_SALARY" })
            source += vyn::to_utf8(((*generator).*run_case.variant)(u"PAYROLL", routine, 1));
        source += "\nstruct CallingCodeResults {\n    double bonus = 0;\n    vyn::String note;\n"
                  "    vyn::String greeting;\n    std::int32_t staff = 0;\n};\n"
                  "extern \"C\" __attribute__((visibility(\"default\"))) void run(vyn::Dispatch& database, "
                  "const vyn::String& who, CallingCodeResults& results)\n{\n"
            + std::string(run_case.driver) + "}\n";
        auto file = m_dir / (run_case.name + ".cpp");
        auto library = m_dir / (run_case.name + ".so");
        auto log = m_dir / (run_case.name + ".log");
        std::ofstream(file) << source;
        auto command = fmt::format(
            "'{}' -std=c++20 -Wall -Wextra -Wshadow -Werror -I'{}' -shared -fPIC -o '{}' '{}' > '{}' 2>&1",
            VYN_CXX_COMPILER, VYN_RUNTIME_INCLUDE, library.string(), file.string(), log.string());
        ASSERT_EQ(std::system(command.c_str()), 0) << std::ifstream(log).rdbuf() << "\nin:\n" << source;
        void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << ::dlerror();
        auto run = reinterpret_cast<CallingCodeRun>(::dlsym(handle, "run"));
        ASSERT_NE(run, nullptr);
        CallingCodeResults results;
        run(*database, hostile, results);
        ::dlclose(handle);
        EXPECT_EQ(results.bonus, 107.5);
        EXPECT_EQ(results.note, u"bonus of 7 is 107.50");
        EXPECT_EQ(results.greeting, u"hello, " + hostile);
        EXPECT_EQ(results.staff, 2);
        EXPECT_EQ(rows_of(database, u"select count(*) from HALVO.ORDERS"), "3|\n");
    }
}

TEST_F(MariaDb, APackageIsDescribedFromTheProcedureCatalog)
{
    auto database = open();
    auto source = rows_of(database, u"select text from all_source where type = 'PACKAGE' and name = :1 order by line",
        { Variant(String(u"PAYROLL")) });
    EXPECT_EQ(source,
        "PACKAGE PAYROLL IS|\n"
        "    PROCEDURE ADJUST_BONUS(EMP_ID IN int, BONUS IN OUT decimal, NOTE OUT varchar);|\n"
        "    FUNCTION GREETING(WHO IN varchar) RETURN varchar;|\n"
        "    PROCEDURE RAISE_SALARY(EMP_ID IN decimal, PERCENT IN decimal);|\n"
        "    FUNCTION STAFF_COUNT() RETURN int;|\n"
        "END PAYROLL;|\n");
    EXPECT_EQ(rows_of(database, u"select owner from all_source where type = 'PACKAGE' and name = :1 and line = 1",
                  { Variant(String(u"PAYROLL")) }),
        "HALVO|\n");
    EXPECT_EQ(vyn::test::error_of([&] { client::Database(database).describe(u"NO_SUCH_THING"); }),
        server_error::unknown_object);
}

}
}

// The tests run where ./run test (or CI) started the MariaDB server. Elsewhere they skip with one
// line; in CI (CI set) a missing server fails them.
int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    auto dir = tarvex::odbc::test::server_folder();
    if (dir.empty() || !std::ifstream(dir + "/odbcinst.ini")) {
        if (std::getenv("CI")) {
            std::fputs("MariaDB tests: no server is running (TVX_MARIADB_SERVER), and CI must run them\n", stderr);
            return 1;
        }
        std::puts("MariaDB tests skipped: no server running (./run test starts one where mariadb-server is installed)");
        return 77;
    }
    ::setenv("ODBCSYSINI", dir.c_str(), 1);
    ::setenv("ODBCINSTINI", "odbcinst.ini", 1);
    return RUN_ALL_TESTS();
}
