/*
 * Runs the PostgreSQL backend against a sample database and, where possible, compares its answers
 * with those of the embedded backend holding the same sample. Most tests open databases by alias
 * through one shared session object, then turn rows, descriptions or call results into plain
 * values to compare. Others compile generated C++ or start the script host as a separate process,
 * which finds the cluster through the alias file named in the environment. The fault test starts a
 * second cluster, because it has to stop the server.
 */
#include "PostgresSupport.h"
#include "Session.h"
#include "tarvex/CatalogQueries.h"
#include "tarvex/ServerErrors.h"
#include "vyn/codegen/SPCodeGenerator.h"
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

    // The dead alias swaps the folder name socket for nowhere, where no server listens. The slow
    // alias decodes to the option -c statement_timeout=200, which PostgreSQL reads as 200
    // milliseconds.
    Aliases aliases { fmt::format("tvxd = {}\ntvxpg = {}\ndead = {}\nslow = {}\n", VYN_TVXD_FOLDER,
        cluster().uri("tvxd"), cluster().uri("tvxd").replace(cluster().uri("tvxd").find("socket"), 6, "nowhere"),
        cluster().uri("tvxd", "&options=-c%20statement_timeout%3D200")) };
    Ref<Dispatch> session = vyn::make<server::Session>();
};

// Every row of a query as text, one line a row.
std::string rows_of(const Ref<Dispatch>& database, std::u16string_view sql, const std::vector<String>& binds)
{
    // Binds follow the SQL text and a zero, in the order of the placeholders they fill.
    std::vector<Variant> args { Variant(String(sql)), Variant(std::int32_t { 0 }) };
    for (const auto& bind : binds)
        args.emplace_back(bind);
    auto dynaset = database->invoke(database->id_of("CreateDynaset"), vyn::InvokeKind::Method, args).to_object();
    client::Dynaset rows(dynaset);
    std::string text;
    for (auto count = rows.record_count(); count > 0; --count, rows.move_next()) {
        // The bar also follows the last field, so a row ends in a bar and a newline; column_of
        // splits on that pair.
        for (std::int32_t column = 0; column < rows.field_count(); ++column)
            text += vyn::to_utf8(rows.field_at(column).value().to_string()) + "|";
        text += "\n";
    }
    return text;
}

// Expects a query of one column, since the bars between several fields would stay inside the
// values. A value with a newline in it survives, because the split needs the bar as well.
std::vector<String> column_of(const Ref<Dispatch>& database, std::u16string_view sql, const std::vector<String>& binds)
{
    std::vector<String> values;
    std::string text = rows_of(database, sql, binds);
    std::size_t start = 0;
    // For "HALVO|\nSCOTT|\n" the first end is 5 and the next start 7, which gives HALVO and then
    // SCOTT. Empty text gives no values.
    for (auto end = text.find("|\n"); end != std::string::npos; start = end + 2, end = text.find("|\n", start))
        values.push_back(vyn::from_utf8(text.substr(start, end - start)));
    return values;
}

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

// The catalog queries of the control give the same rows on both backends, byte for byte.
TEST_F(Sample, EveryCatalogQueryAnswersAsOnTheEmbeddedSample)
{
    auto embedded = open(u"tvxd", u"HALVO/halvo");
    auto server = open(u"tvxpg", u"HALVO/halvo");
    // The embedded backend supplies the lists of users and tables that drive the loops. The
    // server's lists are compared with them first, so an extra or lacking name shows up before any
    // details are compared.
    auto users = column_of(embedded, u"select username from all_users", {});
    EXPECT_EQ(column_of(server, u"select username from all_users", {}), users);
    for (const auto& user : users) {
        auto tables = column_of(embedded, catalog::kTablesQuery, { user });
        EXPECT_EQ(column_of(server, catalog::kTablesQuery, { user }), tables) << vyn::to_utf8(user);
        for (const auto& table : tables) {
            SCOPED_TRACE(vyn::to_utf8(user + u"." + table));
            EXPECT_EQ(rows_of(server, catalog::kColumnsQuery, { table, user }),
                rows_of(embedded, catalog::kColumnsQuery, { table, user }));
            // This query takes the table twice and then the owner twice, one bind for each of its
            // placeholders.
            EXPECT_EQ(rows_of(server, catalog::kConstraintsQuery, { table, table, user, user }),
                rows_of(embedded, catalog::kConstraintsQuery, { table, table, user, user }));
        }
    }
    constexpr std::u16string_view kPackages = u"select name from all_source where type = 'PACKAGE' and line = 1";
    EXPECT_EQ(rows_of(server, kPackages, {}), rows_of(embedded, kPackages, {}));
}

// A package's description: its routines in order, each argument's name, mode and type code.
std::string described(const Ref<Dispatch>& database, std::u16string_view package)
{
    // The first line holds the type code and the owner. A line for each routine follows, with its
    // type code, its name and its arguments in brackets, so a difference in order, mode or type
    // shows as a difference in text.
    auto description = client::Database(database).describe(package);
    std::string text = fmt::format("{} {}\n", description->get("Type").to_int32(),
        vyn::to_utf8(client::attribute_value(*description, u"owner").to_string()));
    auto subprograms = client::attribute_value(*description, u"subprograms").to_object();
    for (std::int16_t i = 0; i < subprograms->get("Count").to_int16(); ++i) {
        auto entry = client::list_entry(*subprograms, i);
        auto subprogram = entry->get("Value").to_object();
        text += fmt::format("{} {}", subprogram->get("Type").to_int32(), vyn::to_utf8(entry->get("Name").to_string()));
        auto arguments = client::attribute_value(*subprogram, u"Arguments").to_object();
        for (std::int16_t a = 0; a < arguments->get("Count").to_int16(); ++a) {
            // The entry's default member is read by its dispatch id here, while the subprogram
            // above was read by the name Value, so both ways of access are exercised.
            auto argument = client::list_entry(*arguments, a)
                                ->invoke(vyn::kDispIdValue, vyn::InvokeKind::PropertyGet, {})
                                .to_object();
            text += fmt::format(" ({} {} {})", vyn::to_utf8(client::attribute_value(*argument, u"name").to_string()),
                vyn::to_utf8(client::attribute_value(*argument, u"IO mode").to_string()),
                client::attribute_value(*argument, u"DataType").to_int32());
        }
        text += "\n";
    }
    return text;
}

TEST_F(Sample, PackagesDescribeTheirRoutinesAsTheEmbeddedDeclarationsDo)
{
    auto embedded = open(u"tvxd", u"SCOTT/tiger");
    auto server = open(u"tvxpg", u"SCOTT/tiger");
    // Names with and without an owner, in upper and lower case, must resolve the same way on both
    // backends.
    for (std::u16string_view package : { u"PAYROLL", u"HR_UTIL", u"halvo.payroll", u"SCOTT.HR_UTIL" }) {
        SCOPED_TRACE(vyn::to_utf8(package));
        EXPECT_EQ(described(server, package), described(embedded, package));
    }
    EXPECT_EQ(vyn::test::error_of([&] { client::Database(server).describe(u"NO_SUCH_THING"); }),
        server_error::unknown_object);
    auto header = column_of(
        server, u"select text from all_source where type = 'PACKAGE' and name = :1 order by line", { u"PAYROLL" });
    // An assertion rather than an expectation, because header[3] below would read past the end of
    // a shorter list.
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
    // The procedure adds emp_id to the bonus, 100.5 + 7 = 107.5. The IN argument comes back
    // unchanged, and the OUT argument goes in empty and comes back filled.
    EXPECT_EQ(call(halvo, u"CALL HALVO.PAYROLL.ADJUST_BONUS(:1, :2, :3)", { Variant(7), Variant(100.5), Variant() }),
        (std::vector<Variant> { Variant(7), Variant(107.5), Variant(u"bonus of 7 is 107.5") }));
    // A function without arguments still gives a list of one, which holds its result.
    EXPECT_EQ(call(halvo, u"CALL PAYROLL.STAFF_COUNT()", {}), (std::vector<Variant> { Variant(2) }));
    EXPECT_EQ(call(halvo, u"CALL HALVO.PAYROLL.RAISE_SALARY(:1, :2)", { Variant(1), Variant(3) }),
        (std::vector<Variant> { Variant(1), Variant(3) }));
    EXPECT_EQ(call(halvo, u"call scott.hr_util.hire(:1, :2, :3)", { Variant(u"Ada"), Variant(10), Variant() }),
        (std::vector<Variant> { Variant(u"Ada"), Variant(10), Variant(1003) }));
    // These all run with the two values 1 and 2, so a statement that uses just one of them ends in
    // bind_mismatch. The delete on scott.dept uses both, so that the missing privilege is what
    // stops it. Text after a CALL makes it the wrong kind of statement, while two plain statements
    // count as several.
    const std::pair<std::u16string_view, std::int32_t> refused[] = {
        { u"CALL HALVO.PAYROLL.LIST_STAFF(:1, :2)", server_error::unknown_object },
        { u"CALL SCOTT.PAYROLL.RAISE_SALARY(:1, :2)", server_error::unknown_object },
        { u"CALL HALVO.NOTHING.HERE(:1, :2)", server_error::unknown_object },
        { u"CALL HALVO.PAYROLL.RAISE_SALARY(:1)", server_error::bind_mismatch },
        { u"CALL HALVO.PAYROLL.RAISE_SALARY(:1, :2); DROP TABLE HALVO.ORDERS", server_error::wrong_statement_kind },
        { u"select :1::int + :2::int", server_error::wrong_statement_kind },
        { u"delete from halvo.orders; delete from halvo.customers", server_error::several_statements },
        { u"update halvo.orders set amount = :2", server_error::bind_mismatch },
        { u"delete from scott.dept where deptno = :1 or deptno = :2", server_error::no_privilege },
    };
    for (auto [sql, number] : refused) {
        SCOPED_TRACE(vyn::to_utf8(sql));
        EXPECT_EQ(vyn::test::error_of([&] { call(halvo, sql, { Variant(1), Variant(2) }); }), number);
    }
    // The three orders are still there, so none of the refused deletes or drops took effect.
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

TEST_F(Sample, AStatementThatRunsTooLongEndsWithAClearError)
{
    auto slow = open(u"slow", u"HALVO/halvo");
    // The sleep of ten seconds far exceeds the alias's limit of 200 milliseconds, so the server
    // cancels it.
    EXPECT_EQ(vyn::test::error_of([&] { rows_of(slow, u"select pg_sleep(10)", {}); }), server_error::sql_error);
    EXPECT_NE(error_text().find("statement timeout"), std::string::npos) << error_text();
    // The timeout ends the statement and not the session, so the same connection must still
    // answer.
    EXPECT_EQ(column_of(slow, u"select 1", {}), std::vector<String> { u"1" });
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
Outcome host_script(const std::string& script, const std::vector<std::string>& arguments = {})
{
    // Needs a live Aliases object, as the fixture has: the child finds the cluster through
    // TVX_ALIASES, and a std::string cannot be built from the null pointer that getenv gives for
    // an unset variable.
    std::vector<std::string> command { VYN_HOST, std::string(VYN_SCRIPTS) + "/" + script };
    command.insert(command.end(), arguments.begin(), arguments.end());
    return run_program(command,
        { "VYN_SAMPLE_ALIAS=tvxpg", std::string("VYN_REGISTRY=") + VYN_REGISTRY_FILE,
            std::string("TVX_ALIASES=") + std::getenv("TVX_ALIASES") });
}

TEST_F(Sample, TheControlsWorkedExamplesRunAsOnTheEmbeddedSample)
{
    // The scripts do their own checking and report through the exit status; their output is shown
    // when that is not 0.
    auto outcome = host_script("worked_examples.lua");
    EXPECT_EQ(outcome.status, 0) << outcome.output;
    outcome = host_script("connect.lua");
    EXPECT_EQ(outcome.status, 0) << outcome.output;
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
