#include "tarvex/Server.h"
#include "Session.h"
#include "TestDatabase.h"
#include "tarvex/ServerErrors.h"

#include <fstream>

namespace tarvex::server {
namespace {

using vyn::Dispatch;
using vyn::Ref;
using vyn::Variant;

Variant text(const char16_t* value)
{
    return Variant(value);
}
Variant number(std::int32_t value)
{
    return Variant(value);
}

// The default member of an object, as `obj(args)` reads it.
template<class... Args>
Variant item(const Ref<Dispatch>& object, Args... args)
{
    // With no arguments the array is empty and the call reads the object's own value. Calls nest:
    // item(fields, name) yields a field object, and item of that yields the value in the current
    // row.
    std::array<Variant, sizeof...(Args)> values { Variant(std::move(args))... };
    return object->invoke(vyn::kDispIdValue, vyn::InvokeKind::PropertyGet, values);
}

using vyn::test::error_of;

class ServerTest : public testing::Test {
protected:
    void SetUp() override
    {
        db.add_user("halvo", "pa/ss");
        db.run("HALVO",
            "CREATE TABLE ORDERS(ORDER_ID INTEGER PRIMARY KEY, AMOUNT REAL, NOTE TEXT, DATA BLOB);"
            "INSERT INTO ORDERS VALUES (1, 2.5, 'first', x'0aff');"
            "INSERT INTO ORDERS VALUES (5000000000, NULL, 'gr\xc3\xbc\xc3\x9f \xf0\x9f\x98\x80', NULL);");
        db.catalog().load_package("HALVO",
            "PACKAGE PAYROLL IS\n"
            "  PROCEDURE RAISE_SALARY(EMP_ID IN NUMBER, PCT IN NUMBER);\n"
            "  PROCEDURE LIST_STAFF;\n"
            "  PROCEDURE ADJUST(AMOUNT IN OUT NUMBER, NOTE OUT VARCHAR2, FLAG INTEGER);\n"
            "  FUNCTION TOTAL(DEPT IN VARCHAR2 DEFAULT 'X', SCALE NUMBER := 2) RETURN NUMBER;\n"
            "END PAYROLL;\n");
        std::ofstream(db.dir() / "aliases") << "# test\ntvxd = db\n";
        session = vyn::make<Session>();
        session->call("LastServerErrReset");
    }

    Ref<Dispatch> open(const char16_t* connect = u"halvo/pa/ss")
    {
        return session->call("OpenDatabase", text(u"TVXD"), text(connect), number(0)).to_object();
    }

    // The order matters: aliases takes its path from db, and destruction runs in reverse, so the
    // session goes before the variable is restored and the folder is removed.
    test::TestDatabase db;
    test::ScopedEnv aliases { "TVX_ALIASES", (db.dir() / "aliases").c_str() };
    Ref<Dispatch> session;
};

TEST_F(ServerTest, OpensByAliasAndRecordsFailuresOnTheSession)
{
    EXPECT_TRUE(open());
    EXPECT_EQ(session->get("LastServerErr"), number(0));
    EXPECT_EQ(error_of([&] { open(u"HALVO/wrong-secret"); }), server_error::login_failed);
    EXPECT_EQ(session->get("LastServerErr"), number(server_error::login_failed));
    // The text does not say which of the two was wrong, and it repeats neither.
    auto message = session->get("LastServerErrText").to_string();
    EXPECT_EQ(message, u"Login failed: the user name or the password is wrong");
    session->call("LastServerErrReset");
    EXPECT_EQ(session->get("LastServerErr"), number(0));
    EXPECT_EQ(error_of([&] { session->call("OpenDatabase", text(u"nowhere"), text(u"HALVO/pa/ss"), number(0)); }),
        server_error::unknown_alias);
    // A connect string that cannot be split is reported as a failed login, with no error number of
    // its own.
    EXPECT_EQ(error_of([&] { open(u"no slash"); }), server_error::login_failed);
    // Replaces the fixture's setting for the rest of the test. The open that worked at the start
    // now fails, which shows that the variable is consulted at each open and not once per session.
    test::ScopedEnv missing("TVX_ALIASES", (db.dir() / "missing").c_str());
    EXPECT_EQ(error_of([&] { open(); }), server_error::alias_file_missing);
    EXPECT_EQ(session->get("LastServerErr"), number(server_error::alias_file_missing));
}

TEST_F(ServerTest, WalksADynasetAsTheControlDoes)
{
    auto database = open();
    auto dynaset
        = database->call("CreateDynaset", text(u"select username, user_id from all_users"), number(0)).to_object();
    // The count is complete before the first MoveNext, so a caller can size its loop by it.
    ASSERT_EQ(dynaset->get("RecordCount"), number(2));
    std::vector<vyn::String> names;
    for (int i = 0; i < 2; ++i) {
        names.push_back(dynaset->get("Fields", text(u"USERNAME")).to_object()->get("Value").to_string());
        dynaset->call("MoveNext");
    }
    EXPECT_EQ(names, (std::vector<vyn::String> { u"SYSTEM", u"HALVO" }));
    // Two rows and two moves leave the dynaset past its last row. Reading a value there is an
    // error, not an empty result, until MoveFirst goes back to the start.
    EXPECT_EQ(dynaset->get("EOF"), Variant::boolean(true));
    EXPECT_EQ(
        error_of([&] { item(dynaset->get("Fields", text(u"user_id")).to_object()); }), server_error::no_current_row);
    dynaset->call("MoveFirst");
    auto fields = dynaset->get("Fields").to_object();
    EXPECT_EQ(fields->get("Count"), number(2));
    // Column names match without regard to case, while Name returns the spelling used in the
    // statement, as the lower-case username below shows. Indexes start at 0, so 2 is the first one
    // out of range here.
    EXPECT_EQ(item(item(fields, text(u"User_Id")).to_object()), number(1));
    EXPECT_EQ(item(fields, number(0)).to_object()->get("Name"), text(u"username"));
    EXPECT_EQ(item(fields, number(1)), dynaset->get("Fields", text(u"USER_ID"))) << "one field object a column";
    EXPECT_EQ(error_of([&] { dynaset->get("Fields", text(u"NOPE")); }), server_error::unknown_column);
    EXPECT_EQ(error_of([&] { item(fields, number(2)); }), vyn::errc::subscript_out_of_range);
    EXPECT_EQ(session->get("LastServerErr"), number(vyn::errc::subscript_out_of_range));
}

TEST_F(ServerTest, MapsSqliteValuesToAutomationTypes)
{
    auto database = open();
    auto dynaset = database
                       ->call("CreateDynaset", text(u"SELECT * FROM HALVO.ORDERS WHERE ORDER_ID >= :1 ORDER BY 1"),
                           number(0), number(1))
                       .to_object();
    // Looks the field up again on each call, so the same helper serves the row before and the row
    // after MoveNext.
    auto value = [&](const char16_t* column) { return item(dynaset->get("Fields", text(column)).to_object()); };
    EXPECT_EQ(value(u"ORDER_ID"), number(1));
    EXPECT_EQ(value(u"AMOUNT"), Variant(2.5));
    EXPECT_EQ(value(u"NOTE"), text(u"first"));
    // A blob arrives as upper-case hex text, two digits a byte: x'0aff' becomes 0AFF.
    EXPECT_EQ(value(u"DATA"), text(u"0AFF"));
    dynaset->call("MoveNext");
    // A value that fits 32 bits came back as such in the first row; this one needs the 64-bit
    // type, so the width follows the value and not the column.
    EXPECT_EQ(value(u"ORDER_ID"), Variant(std::int64_t { 5000000000 }));
    EXPECT_TRUE(value(u"AMOUNT").is_null());
    EXPECT_EQ(value(u"NOTE"), text(u"gr\u00fc\u00df \U0001F600"));
}

TEST_F(ServerTest, ExecutesStatementsWithBindValuesAndRefusesCalls)
{
    auto database = open();
    EXPECT_EQ(database->call(
                  "ExecuteSQL", text(u"UPDATE ORDERS SET NOTE = :2 WHERE ORDER_ID = :1"), number(1), text(u"O'HARA")),
        number(1));
    auto dynaset
        = database
              ->call("CreateDynaset", text(u"SELECT ORDER_ID FROM ORDERS WHERE NOTE = :1"), number(0), text(u"O'HARA"))
              .to_object();
    EXPECT_EQ(dynaset->get("RecordCount"), number(1));
    EXPECT_EQ(error_of([&] {
        database->call("ExecuteSQL", text(u"CALL HALVO.PAYROLL.RAISE_SALARY(:1, :2)"), number(1), number(2));
    }),
        server_error::cannot_run_procedures);
    EXPECT_EQ(session->get("LastServerErr"), number(server_error::cannot_run_procedures));
    EXPECT_EQ(error_of([&] {
        database->call("CreateDynaset", text(u"CALL HALVO.PAYROLL.TOTAL(:1, :2)"), number(0), text(u"X"), number(2));
    }),
        server_error::cannot_run_procedures);
    EXPECT_EQ(error_of([&] { database->call("CreateDynaset", text(u"select 1")); }), vyn::errc::wrong_argument_count);
    EXPECT_EQ(session->get("LastServerErr"), number(vyn::errc::wrong_argument_count));
    auto failure = session->get("LastServerErrText").to_string();
    EXPECT_EQ(failure.find(u"pa/ss"), vyn::String::npos);
}

TEST_F(ServerTest, DescribesAPackageAsTheControlReadsIt)
{
    auto database = open();
    auto package = database->call("Describe", text(u"PAYROLL")).to_object();
    EXPECT_EQ(package->get("Type"), number(object_type::package));
    auto subprograms = item(item(package, text(u"subprograms")).to_object()).to_object();
    ASSERT_EQ(subprograms->get("Count"), number(4));
    std::vector<vyn::String> names;
    for (int i = 0; i < 4; ++i)
        names.push_back(item(subprograms, number(i)).to_object()->get("Name").to_string());
    EXPECT_EQ(names, (std::vector<vyn::String> { u"RAISE_SALARY", u"LIST_STAFF", u"ADJUST", u"TOTAL" }));
    auto adjust = item(subprograms, number(2)).to_object()->get("Value").to_object();
    auto arguments = item(item(adjust, text(u"Arguments")).to_object()).to_object();
    ASSERT_EQ(arguments->get("Count"), number(3));
    std::vector<vyn::String> shown;
    for (int i = 0; i < 3; ++i) {
        auto argument = item(item(arguments, number(i)).to_object()).to_object();
        auto attribute = [&](const char16_t* name) { return item(item(argument, text(name)).to_object()); };
        shown.push_back(attribute(u"name").to_string() + u" " + attribute(u"IO mode").to_string() + u" "
            + vyn::ascii(std::to_string(attribute(u"DataType").to_int16())));
        EXPECT_EQ(attribute(u"has default"), Variant::boolean(false));
    }
    EXPECT_EQ(shown, (std::vector<vyn::String> { u"AMOUNT in/out 2", u"NOTE out 1", u"FLAG in 3" }));
    EXPECT_EQ(item(item(adjust, text(u"has result")).to_object()), Variant::boolean(false));
    EXPECT_EQ(item(item(adjust, text(u"returns set")).to_object()), Variant::boolean(false));
    EXPECT_EQ(error_of([&] { item(adjust, text(u"type name")); }), server_error::unknown_attribute);
    auto total = item(subprograms, number(3)).to_object()->get("Value").to_object();
    EXPECT_EQ(total->get("Type"), number(object_type::function));
    EXPECT_EQ(item(item(total, text(u"type name")).to_object()), text(u"NUMBER"));
    EXPECT_EQ(item(item(total, text(u"DataType")).to_object()), number(2));
    EXPECT_EQ(item(item(total, text(u"has result")).to_object()), Variant::boolean(true));
    EXPECT_EQ(item(item(total, text(u"returns set")).to_object()), Variant::boolean(false));
    auto defaults = item(item(total, text(u"Arguments")).to_object()).to_object();
    for (int i = 0; i < 2; ++i) {
        auto argument = item(item(defaults, number(i)).to_object()).to_object();
        EXPECT_EQ(item(item(argument, text(u"has default")).to_object()), Variant::boolean(true)) << i;
    }
    auto none
        = item(item(item(subprograms, number(1)).to_object()->get("Value").to_object(), text(u"Arguments")).to_object())
              .to_object();
    EXPECT_EQ(none->get("Count"), number(0));
    EXPECT_EQ(error_of([&] { item(package, text(u"colour")); }), server_error::unknown_attribute);
}

TEST_F(ServerTest, DescribesOtherObjectsAsOtherTypes)
{
    auto database = open();
    EXPECT_EQ(database->call("Describe", text(u"orders")).to_object()->get("Type"), number(object_type::table));
    EXPECT_EQ(error_of([&] { database->call("Describe", text(u"NOTHING")); }), server_error::unknown_object);
    EXPECT_EQ(session->get("LastServerErr"), number(server_error::unknown_object));
}

// A host can tell a database object from the others by asking for this interface, so a session, a
// dynaset and a field collection must answer null.
TEST_F(ServerTest, OnlyTheDatabaseAnswersItsInterface)
{
    auto database = open();
    EXPECT_NE(database->query_interface(kDatabaseIid), nullptr);
    EXPECT_EQ(session->query_interface(kDatabaseIid), nullptr);
    auto dynaset = database->call("CreateDynaset", text(u"select 1 x"), number(0)).to_object();
    EXPECT_EQ(dynaset->query_interface(kDatabaseIid), nullptr);
    EXPECT_EQ(dynaset->get("Fields").to_object()->query_interface(kDatabaseIid), nullptr);
}

}
}
