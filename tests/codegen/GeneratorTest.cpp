#include "Support.h"

namespace vyn::codegen::test {
namespace {

// GoogleTest builds a new fixture for each test, so the log and any kept description start out
// empty and packages changed in one test don't reach another.
class Generator : public testing::Test {
protected:
    std::string code(StringView procedure) { return to_utf8(generator->GetCode(u"PAYROLL", procedure)); }
    std::string class_code(StringView procedure) { return to_utf8(generator->GetClassCode(u"PAYROLL", procedure)); }
    std::string script(StringView procedure) { return to_utf8(generator->GetScriptCode(u"PAYROLL", procedure)); }

    // Must be declared before the generator: members are initialized in declaration order, and
    // generator_for reads db.
    Ref<FakeDatabase> db = sample_database();
    Ref<SPCodeGenerator> generator = generator_for(db);
};

// Matches a fragment anywhere in the text, so it proves neither the order of separate fragments
// nor that one occurs just once. On failure the complete text is printed.
void expect_contains(const std::string& text, std::string_view part)
{
    EXPECT_NE(text.find(part), std::string::npos) << "missing:\n" << part << "\nin:\n" << text;
}

// Placeholders count from 1 but returned values from 0: NEW_SALARY is bound as :3 and read back
// with value_at(2). As an OUT argument it is bound as an empty Variant, which keeps NOTE in the
// fourth place.
TEST_F(Generator, FunctionBindsEveryArgumentInOrderAndReadsOutValuesBack)
{
    auto text = code(u"RAISE_SALARY");
    expect_contains(text, "#include \"vyn/runtime/Dispatch.h\"\n");
    expect_contains(text,
        "// Calls HALVO.PAYROLL.RAISE_SALARY through the database's ExecuteSQL, binding every "
        "argument in order:\n//   EMP_ID in Number\n//   PCT in Float\n//   NEW_SALARY out Number\n"
        "//   NOTE in/out Varchar2\n");
    expect_contains(text,
        "inline void PAYROLL_RAISE_SALARY(vyn::Dispatch& database, double EMP_ID, double PCT, "
        "double& NEW_SALARY, vyn::String& NOTE)\n{\n");
    expect_contains(text,
        "    vyn::Variant values = database.call(\"ExecuteSQL\", "
        "vyn::Variant(u\"CALL HALVO.PAYROLL.RAISE_SALARY(:1, :2, :3, :4)\"),\n"
        "        vyn::Variant(EMP_ID),\n        vyn::Variant(PCT),\n        vyn::Variant(),\n"
        "        vyn::Variant(NOTE));\n");
    expect_contains(text, "    NEW_SALARY = value_at(2).to_double();\n    NOTE = value_at(3).to_string();\n}\n");
    // The closing newline lets the texts of several procedures be appended to one another with
    // each starting on its own line.
    EXPECT_EQ(text.back(), '\n');
}

// The call is the same as in the function form, one indent level deeper. The braces after each
// member give it a defined start value, so a double the caller never sets is bound as 0.
TEST_F(Generator, ClassHasATypedMemberPerArgumentAndAnExecuteMethod)
{
    auto text = class_code(u"RAISE_SALARY");
    expect_contains(text,
        "class PAYROLL_RAISE_SALARY {\npublic:\n    double EMP_ID {}; // in Number\n"
        "    double PCT {}; // in Float\n    double NEW_SALARY {}; // out Number\n"
        "    vyn::String NOTE {}; // in/out Varchar2\n\n    void execute(vyn::Dispatch& database)\n");
    expect_contains(text,
        "        vyn::Variant values = database.call(\"ExecuteSQL\", "
        "vyn::Variant(u\"CALL HALVO.PAYROLL.RAISE_SALARY(:1, :2, :3, :4)\"),\n");
    expect_contains(text, "        NOTE = value_at(3).to_string();\n    }\n};\n");
}

// The complete text is compared here. NEW_SALARY is missing from the parameters, yet nil is passed
// in its place so that NOTE still binds to :4. Since a script has no reference parameters, the OUT
// and IN OUT values come back as results, read at positions 2 and 3.
TEST_F(Generator, ScriptTakesTheInValuesAndReturnsTheOutValues)
{
    EXPECT_EQ(script(u"RAISE_SALARY"),
        "-- Calls HALVO.PAYROLL.RAISE_SALARY through the database's ExecuteSQL, binding every argument in order:\n"
        "--   EMP_ID in Number\n"
        "--   PCT in Float\n"
        "--   NEW_SALARY out Number\n"
        "--   NOTE in/out Varchar2\n"
        "-- Returns the values of NEW_SALARY, NOTE after the call.\n"
        "vyntree_procedures = vyntree_procedures or {}\n"
        "function vyntree_procedures.PAYROLL_RAISE_SALARY(db, EMP_ID, PCT, NOTE)\n"
        "    local values = db:ExecuteSQL(\"CALL HALVO.PAYROLL.RAISE_SALARY(:1, :2, :3, :4)\", EMP_ID, PCT, nil, "
        "NOTE)\n"
        "    return values(2), values(3)\n"
        "end\n");
}

TEST_F(Generator, ProcedureWithoutArgumentsIsCalledWithNone)
{
    auto text = code(u"LIST_STAFF");
    expect_contains(text, "through the database's ExecuteSQL, binding no arguments.\n");
    expect_contains(text,
        "inline void PAYROLL_LIST_STAFF(vyn::Dispatch& database)\n{\n"
        "    database.call(\"ExecuteSQL\", vyn::Variant(u\"CALL HALVO.PAYROLL.LIST_STAFF()\"));\n}\n");
    EXPECT_EQ(text.find("value_at"), std::string::npos);
    EXPECT_EQ(script(u"LIST_STAFF").substr(script(u"LIST_STAFF").find("vyntree_procedures")),
        "vyntree_procedures = vyntree_procedures or {}\nfunction vyntree_procedures.PAYROLL_LIST_STAFF(db)\n    "
        "db:ExecuteSQL(\"CALL "
        "HALVO.PAYROLL.LIST_STAFF()\")\nend\n");
}

// The numbers in the names are not positions: A9 is the sixth argument and so is read with
// value_at(5). An empty read_back marks an IN argument, which has nothing to fetch. The line break
// in the A0 case shows that an unknown type code leaves no type name after the mode.
TEST_F(Generator, MapsEveryTypeCodeToAMemberTypeAndItsConversion)
{
    struct Case {
        std::string_view member;
        std::string_view read_back;
    };
    const Case cases[] = {
        { "vyn::String A1 {}; // in Varchar2", "" },
        { "double A2 {}; // out Number", "A2 = value_at(1).to_double();" },
        { "std::int32_t A3 {}; // in/out Signed Int", "A3 = value_at(2).to_int32();" },
        { "double A4 {}; // in Float", "" },
        { "vyn::String A5 {}; // out String", "A5 = value_at(4).to_string();" },
        { "vyn::String A9 {}; // in/out Varchar", "A9 = value_at(5).to_string();" },
        { "double A21 {}; // out Real", "A21 = value_at(6).to_double();" },
        { "std::int64_t A68 {}; // in/out Unsigned Int", "A68 = value_at(7).to_int64();" },
        { "vyn::String A104 {}; // out Row ID", "A104 = value_at(8).to_string();" },
        { "vyn::Variant A247 {}; // in/out Varray", "A247 = value_at(9);" },
        { "vyn::Variant A0 {}; // out\n", "A0 = value_at(10);" },
    };
    auto text = class_code(u"ALL_TYPES");
    for (const auto& c : cases) {
        expect_contains(text, c.member);
        if (!c.read_back.empty())
            expect_contains(text, c.read_back);
    }
    auto function = code(u"ALL_TYPES");
    // IN text is passed by const reference and IN numbers by value; OUT and IN OUT arguments need
    // a non-const reference to carry the result to the caller.
    expect_contains(function, "const vyn::String& A1, double& A2, std::int32_t& A3, double A4, vyn::String& A5, ");
    expect_contains(function, "std::int64_t& A68, vyn::String& A104, vyn::Variant& A247, vyn::Variant& A0)");
    expect_contains(function, "//   A0 out\n");
}

// Each overload is its own function, and its call names the declared types so that the server
// runs that one; a name the package has once is called without types.
TEST_F(Generator, EachOverloadGetsItsOwnCodeAndCallsItselfByItsTypes)
{
    auto first = code(u"FIND");
    expect_contains(
        first, "inline void PAYROLL_FIND(vyn::Dispatch& database, std::int32_t EMP_ID, std::int32_t& FOUND)\n");
    expect_contains(first, "u\"CALL HALVO.PAYROLL.FIND(:1::INTEGER, :2::INTEGER)\"");
    expect_contains(first, "// Calls HALVO.PAYROLL.FIND (overload 1 of 2) through");
    auto second = to_utf8(generator->GetScriptCode(u"PAYROLL", u"FIND", 2));
    expect_contains(second, "function vyntree_procedures.PAYROLL_FIND_2(db, NAME)\n");
    expect_contains(second, "db:ExecuteSQL(\"CALL HALVO.PAYROLL.FIND(:1::character varying)\", NAME)\n");
    expect_contains(to_utf8(generator->GetClassCode(u"PAYROLL", u"FIND", 2)), "class PAYROLL_FIND_2 {");
    expect_contains(code(u"RAISE_SALARY"), "u\"CALL HALVO.PAYROLL.RAISE_SALARY(:1, :2, :3, :4)\"");
    for (std::int32_t overload : { 0, 3 }) {
        expect_error(errc::element_not_found, "package PAYROLL has 2 procedures named FIND, not a number",
            [&] { generator->GetCode(u"PAYROLL", u"FIND", overload); });
    }
}

// A function's result comes first in Lua, as the C++ function's value and execute()'s; rows come
// as a dynaset, with the OUT arguments as its columns.
TEST_F(Generator, FunctionsGiveTheirResultAndSetsTheirRows)
{
    struct Case {
        const char16_t* procedure;
        std::vector<std::string_view> lua;
        std::vector<std::string_view> cpp;
        std::vector<std::string_view> cpp_class;
    };
    const Case cases[] = {
        { u"STAFF_COUNT",
            { "-- Gives the function's result (Signed Int).\n",
                "    local values = db:ExecuteSQL(\"CALL HALVO.PAYROLL.STAFF_COUNT()\")\n    return values(0)\nend\n" },
            { "inline std::int32_t PAYROLL_STAFF_COUNT(vyn::Dispatch& database)\n",
                "    return value_at(0).to_int32();\n}\n" },
            { "    std::int32_t execute(vyn::Dispatch& database)\n", "        return value_at(0).to_int32();\n" } },
        { u"IS_ACTIVE",
            { "--   FLAG in boolean DEFAULT\n", "-- Gives the function's result (boolean).\n",
                "-- An argument marked DEFAULT may be given no value (Empty, Lua's nil): the server's\n",
                "function vyntree_procedures.PAYROLL_IS_ACTIVE(db, FLAG)\n", "    return values(1)\n" },
            { "inline bool PAYROLL_IS_ACTIVE(vyn::Dispatch& database, const std::optional<bool>& FLAG = "
              "std::nullopt)\n",
                "        FLAG ? vyn::Variant::boolean(*FLAG) : vyn::Variant());\n",
                "    return value_at(1).to_bool();\n" },
            { "    std::optional<bool> FLAG {}; // in boolean\n", "    bool execute(vyn::Dispatch& database)\n" } },
        { u"BUMP", { "function vyntree_procedures.PAYROLL_BUMP(db, EMP_ID, PCT)\n", "    return values(2)\n" },
            { "inline void PAYROLL_BUMP(vyn::Dispatch& database, double EMP_ID, const std::optional<double>& PCT, "
              "double& NEW)\n" },
            { "    std::optional<double> PCT {}; // in Number\n" } },
        { u"STAFF",
            { "-- Gives every row the function returns, as a dynaset.\n",
                "function vyntree_procedures.PAYROLL_STAFF(db, DEPT)\n",
                "    return db:CreateDynaset(\"CALL HALVO.PAYROLL.STAFF(:1, :2)\", 0, DEPT, nil)\nend\n" },
            { "inline vyn::Ref<vyn::Dispatch> PAYROLL_STAFF(vyn::Dispatch& database, "
              "const std::optional<vyn::String>& DEPT = std::nullopt)\n",
                "    return database.call(\"CreateDynaset\", vyn::Variant(u\"CALL HALVO.PAYROLL.STAFF(:1, :2)\"), "
                "vyn::Variant(std::int32_t { 0 }),\n" },
            { "    vyn::Ref<vyn::Dispatch> execute(vyn::Dispatch& database)\n" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(to_utf8(c.procedure));
        for (auto part : c.lua)
            expect_contains(script(c.procedure), part);
        for (auto part : c.cpp)
            expect_contains(code(c.procedure), part);
        for (auto part : c.cpp_class)
            expect_contains(class_code(c.procedure), part);
    }
    EXPECT_EQ(class_code(u"STAFF").find("NAME {}"), std::string::npos);
}

// The call names what the catalog has, quoted where a name is no plain identifier.
TEST_F(Generator, MakesSafeDistinctIdentifiersAndKeepsCatalogNamesInTheCall)
{
    auto function = to_utf8(generator->GetCode(u"ODD", u"odd name"));
    expect_contains(function,
        "inline void ODD_odd_name(vyn::Dispatch& database, double EMP_ID, const vyn::String& "
        "O_NEIL, std::int32_t& v_1ST, vyn::String& v_class, double v_end, double EMP_ID_2, "
        "double& values_2, double GR_SSE, double ODD_odd_name_2, "
        "const vyn::Variant& back_slash_newline)\n");
    expect_contains(function, "u\"CALL HALVO.ODD.\\\"odd name\\\"(:1, :2, :3, :4, :5, :6, :7, :8, :9, :10)\"");
    expect_contains(function, "//   O'NEIL in Varchar2\n");
    expect_contains(function, "//   GR\u00d6SSE in Number\n");
    expect_contains(function, "//   back?slash?newline in\n");
    expect_contains(to_utf8(generator->GetClassCode(u"ODD", u"odd name")), "class ODD_odd_name {\n");
    expect_contains(to_utf8(generator->GetScriptCode(u"ODD", u"odd name")),
        "function vyntree_procedures.ODD_odd_name(db, EMP_ID, O_NEIL, v_class, v_end, EMP_ID_2, GR_SSE, "
        "ODD_odd_name_2, "
        "back_slash_newline)\n");
    expect_contains(to_utf8(generator->GetScriptCode(u"ODD", u"odd name")), "return values(2), values(3), values(6)\n");
}

TEST_F(Generator, QuotesCatalogNamesInsideStringLiterals)
{
    const String procedure = u"P\\\n\u00c9";
    expect_contains(to_utf8(generator->GetCode(u"Q", procedure)),
        "vyn::Variant(u\"CALL \\\"HAL\\\"\\\"VO\\\".Q.\\\"P\\\\\\012\u00c9\\\"(:1)\")");
    expect_contains(to_utf8(generator->GetScriptCode(u"Q", procedure)),
        "db:ExecuteSQL(\"CALL \\\"HAL\\\"\\\"VO\\\".Q.\\\"P\\\\\\010\u00c9\\\"(:1)\", X)");
    expect_contains(
        to_utf8(generator->GetCode(u"Q", procedure)), "inline void Q_P_(vyn::Dispatch& database, double X)");
}

// Source lines are joined with newlines, with none after the last. The log shows the package name
// bound as a value and not pasted into the SQL.
TEST_F(Generator, HeaderIsThePackageSourceInLineOrder)
{
    EXPECT_EQ(generator->GetHeader(u"PAYROLL"),
        u"PACKAGE PAYROLL IS\n  PROCEDURE RAISE_SALARY(EMP_ID IN NUMBER, PCT IN FLOAT, NEW_SALARY OUT NUMBER,\n"
        u"    NOTE IN OUT VARCHAR2);\n  PROCEDURE LIST_STAFF;\nEND PAYROLL;");
    EXPECT_EQ(db->log().back(),
        "CreateDynaset select text from all_source where type = 'PACKAGE' and name = :1 order by line | 0 | 'PAYROLL'");
}

// The owner is looked up before the package is described, and a first request needs just these two
// calls.
TEST_F(Generator, FindsTheOwnerWithTheNameBound)
{
    code(u"LIST_STAFF");
    ASSERT_EQ(db->log().size(), 2u);
    EXPECT_EQ(db->log()[0],
        "CreateDynaset select owner from all_source where type = 'PACKAGE' and name = :1 and "
        "line = 1 | 0 | 'PAYROLL'");
    EXPECT_EQ(db->log()[1], "Describe PAYROLL");
}

// A run is a series of requests for different procedures of one package, whichever kind of code is
// asked for; it shares one description.
TEST_F(Generator, DescribesAPackageOnceForARunOfCallsOnIt)
{
    auto reads = [&] { return db->described().size(); };
    code(u"RAISE_SALARY");
    class_code(u"LIST_STAFF");
    script(u"FIND");
    code(u"ALL_TYPES");
    EXPECT_EQ(reads(), 1u);
    EXPECT_EQ(db->log().size(), 2u) << "one owner query and one description";

    // Only the latest package is kept: ODD is the second description and replaces PAYROLL, which
    // then has to be described again as the third.
    generator->GetCode(u"ODD", u"odd name");
    code(u"LIST_STAFF");
    EXPECT_EQ(reads(), 3u) << "another package in between";
    generator->SetDatabase(Ref<Dispatch>(db));
    code(u"LIST_STAFF");
    EXPECT_EQ(reads(), 4u) << "a new connection";
    // RAISE_SALARY is new to the run begun by the LIST_STAFF request above, so the count stays at
    // 4. LIST_STAFF then repeats and brings the fifth description.
    code(u"RAISE_SALARY");
    code(u"LIST_STAFF");
    EXPECT_EQ(reads(), 5u) << "a procedure asked for again begins the next run";
}

// The second run repeats a procedure, which forces a new description. C++ leaves open which
// operand of + is evaluated first, but either order works, since both procedures were already
// asked for in the first run.
TEST_F(Generator, APackageReloadedBetweenTwoRunsGivesTheNewArguments)
{
    auto run = [&] { return code(u"RAISE_SALARY") + code(u"LIST_STAFF"); };
    run();
    db->set_package(u"PAYROLL",
        Package { u"HALVO", { u"PACKAGE PAYROLL IS END;" },
            { { u"RAISE_SALARY", {} }, { u"LIST_STAFF", { argument(u"DEPT", kIn, type::varchar2) } } } });
    expect_contains(run(), "inline void PAYROLL_LIST_STAFF(vyn::Dispatch& database, const vyn::String& DEPT)\n");
}

TEST_F(Generator, FailsClearlyWithoutADatabaseOrForUnknownNames)
{
    // The generator holds a reference to this same database, so the view added here is visible to
    // it. It exists by name but has the wrong object type, which must give a different message
    // from an unknown package.
    db->set_package(u"NOTPKG", Package { u"HALVO", { u"x" }, {}, tarvex::object_type::view });
    auto none = make<SPCodeGenerator>();
    struct Case {
        Ref<SPCodeGenerator> generator;
        String package;
        String procedure;
        std::int32_t number;
        std::string_view text;
    };
    const Case cases[] = {
        { none, u"PAYROLL", u"RAISE_SALARY", errc::object_not_set, "call SetDatabase first" },
        { generator, u"NOPE", u"RAISE_SALARY", errc::element_not_found, "package not found: NOPE" },
        { generator, u"PAYROLL", u"NOPE", errc::element_not_found, "procedure not found in package PAYROLL: NOPE" },
        { generator, u"PAYROLL", u"raise_salary", errc::element_not_found, "raise_salary" },
        { generator, u"NOTPKG", u"X", errc::element_not_found, "NOTPKG is not a package" },
    };
    for (const auto& c : cases) {
        // All cases fail on the same source lines, so the trace names the package and procedure
        // concerned.
        SCOPED_TRACE(to_utf8(c.package + u"." + c.procedure));
        expect_error(c.number, c.text, [&] { c.generator->GetCode(c.package, c.procedure); });
        expect_error(c.number, c.text, [&] { c.generator->GetClassCode(c.package, c.procedure); });
        expect_error(c.number, c.text, [&] { c.generator->GetScriptCode(c.package, c.procedure); });
    }
    expect_error(errc::object_not_set, "SetDatabase", [&] { none->GetHeader(u"PAYROLL"); });
    expect_error(errc::element_not_found, "package not found: NOPE", [&] { generator->GetHeader(u"NOPE"); });
    // Has to come last: it disconnects the generator that the cases above rely on.
    generator->SetDatabase(nullptr);
    expect_error(errc::object_not_set, "SetDatabase", [&] { generator->GetHeader(u"PAYROLL"); });
}

// Vectors are compared, so moving an entry in the dispatch table fails the test as surely as
// renaming one.
TEST_F(Generator, OperationsAreReachedByNameInTheInterfaceOrder)
{
    std::vector<std::string> names;
    for (const auto& member : SPCodeGenerator::dispatch_table().info().members())
        names.push_back(member.name);
    EXPECT_EQ(
        names, (std::vector<std::string> { "SetDatabase", "GetClassCode", "GetCode", "GetScriptCode", "GetHeader" }));

    // Starts without a database, so matching results also prove that SetDatabase took effect when
    // called by name. The directly called generator supplies the expected values.
    auto fresh = make<SPCodeGenerator>();
    fresh->call("SetDatabase", Variant(Ref<Dispatch>(db)));
    EXPECT_EQ(fresh->call("GetScriptCode", Variant(u"PAYROLL"), Variant(u"RAISE_SALARY")),
        Variant(generator->GetScriptCode(u"PAYROLL", u"RAISE_SALARY")));
    EXPECT_EQ(fresh->call("GetHeader", Variant(u"PAYROLL")), Variant(generator->GetHeader(u"PAYROLL")));
}

}
}
