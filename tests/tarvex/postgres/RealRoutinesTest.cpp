#include "PostgresSupport.h"
#include "Session.h"
#include "vyn/codegen/SPCodeGenerator.h"
#include "vyn/codegen/Writers.h"

#include <dlfcn.h>
#include <fmt/format.h>

#include <fstream>
#include <map>
#include <set>

// Calling code for routines that other programs made (orafce and pgTAP in the cluster's
// tvxroutines, and the sample's PAYROLL), generated, run as Lua by vynhost and compiled and run
// as C++, each value checked against what psql gives for the same call.
namespace tarvex::postgres::test {
namespace {

using vyn::Ref;
using vyn::String;
using vyn::Variant;
using vyn::codegen::CallResult;
using vyn::codegen::ProcedureInfo;

struct RoutineCase {
    std::u16string_view alias;
    std::u16string_view package;
    std::u16string_view routine;
    // The declared types of every argument, as the description names them: which overload.
    std::string_view types;
    // One value an argument the caller gives (IN and IN OUT ones), in order; Empty leaves out one
    // that has a default.
    std::vector<Variant> values;
    // The same call in psql: its rows, columns joined by "|", are what the generated code must give.
    std::string_view psql;
};

Variant text(const char16_t* value)
{
    return Variant(String(value));
}

Variant integer(std::int32_t value)
{
    return Variant(value);
}

const RoutineCase kCases[] = {
    // Overloads with the same number of arguments, told apart by their declared types.
    { u"tvxroutines", u"ORACLE", u"INSTR", "text, text, integer, integer",
        { text(u"hello world"), text(u"o"), integer(1), integer(2) }, "SELECT oracle.instr('hello world', 'o', 1, 2)" },
    { u"tvxroutines", u"ORACLE", u"INSTR", "text, text", { text(u"hello"), text(u"l") },
        "SELECT oracle.instr('hello', 'l')" },
    { u"tvxroutines", u"ORACLE", u"INSTR", "text, text, integer", { text(u"hello"), text(u"l"), integer(4) },
        "SELECT oracle.instr('hello', 'l', 4)" },
    { u"tvxroutines", u"ORACLE", u"MOD", "integer, integer", { integer(17), integer(5) }, "SELECT oracle.mod(17, 5)" },
    { u"tvxroutines", u"ORACLE", u"MOD", "numeric, numeric", { Variant(7.5), integer(2) },
        "SELECT oracle.mod(7.5, 2)" },
    { u"tvxroutines", u"ORACLE", u"BITAND", "bigint, bigint", { integer(12), integer(10) },
        "SELECT oracle.bitand(12, 10)" },
    { u"tvxroutines", u"ORACLE", u"SUBSTR", "text, integer, integer", { text(u"abcdef"), integer(2), integer(3) },
        "SELECT oracle.substr('abcdef', 2, 3)" },
    { u"tvxroutines", u"ORACLE", u"LPAD", "text, integer, text", { text(u"7"), integer(3), text(u"0") },
        "SELECT oracle.lpad('7', 3, '0')" },
    { u"tvxroutines", u"ORACLE", u"TO_CHAR", "integer", { integer(42) }, "SELECT oracle.to_char(42)" },
    { u"tvxroutines", u"ORACLE", u"REGEXP_COUNT", "text, text", { text(u"banana"), text(u"a") },
        "SELECT oracle.regexp_count('banana', 'a')" },
    { u"tvxroutines", u"ORACLE", u"SINH", "double precision", { Variant(0.5) }, "SELECT oracle.sinh(0.5)" },
    // Polymorphic and pseudo-typed parameters, typed from the values.
    { u"tvxroutines", u"ORACLE", u"NVL", "anyelement, anyelement", { Variant::null(), integer(5) },
        "SELECT oracle.nvl(NULL::integer, 5)" },
    { u"tvxroutines", u"ORACLE", u"NVL", "anyelement, anyelement", { text(u"a"), text(u"b") },
        "SELECT oracle.nvl('a'::text, 'b'::text)" },
    { u"tvxroutines", u"ORACLE", u"NVL", "integer, integer", { integer(3), integer(7) }, "SELECT oracle.nvl(3, 7)" },
    { u"tvxroutines", u"ORACLE", u"NVL2", "\"any\", text, text", { text(u"x"), text(u"yes"), text(u"no") },
        "SELECT oracle.nvl2('x'::text, 'yes', 'no')" },
    { u"tvxroutines", u"ORACLE", u"NVL2", "\"any\", anyelement, anyelement", { integer(1), integer(10), integer(20) },
        "SELECT oracle.nvl2(1, 10, 20)" },
    { u"tvxroutines", u"ORACLE", u"DECODE", "anyelement, anyelement, integer, integer",
        { integer(1), integer(1), integer(10), integer(20) }, "SELECT oracle.decode(1, 1, 10, 20)" },
    { u"tvxroutines", u"ORACLE", u"DECODE", "anyelement, anyelement, text, text",
        { text(u"a"), text(u"b"), text(u"same"), text(u"other") },
        "SELECT oracle.decode('a'::text, 'b'::text, 'same', 'other')" },
    // VARIADIC: the last argument is an array.
    { u"tvxroutines", u"ORACLE", u"GREATEST", "anynonarray, anyarray", { integer(3), text(u"{7,5}") },
        "SELECT oracle.greatest(3, VARIADIC ARRAY[7, 5])" },
    { u"tvxroutines", u"ORACLE", u"LEAST", "anynonarray, anyarray", { integer(3), text(u"{7,5}") },
        "SELECT oracle.least(3, VARIADIC ARRAY[7, 5])" },
    { u"tvxroutines", u"TAP", u"DIAG", "text[]", { text(u"{hello,world}") },
        "SELECT tap.diag(VARIADIC ARRAY['hello', 'world'])" },
    { u"tvxroutines", u"TAP", u"COLLECT_TAP", "text[]", { text(u"{one}") },
        "SELECT tap.collect_tap(VARIADIC ARRAY['one'])" },
    // Booleans and dates in and out.
    { u"tvxroutines", u"ORACLE", u"LNNVL", "boolean", { Variant::boolean(false) }, "SELECT oracle.lnnvl(false)" },
    { u"tvxroutines", u"DBMS_ASSERT", u"ENQUOTE_NAME", "character varying, boolean",
        { text(u"Ab"), Variant::boolean(false) }, "SELECT dbms_assert.enquote_name('Ab', false)" },
    { u"tvxroutines", u"DBMS_ASSERT", u"ENQUOTE_LITERAL", "character varying", { text(u"it's") },
        "SELECT dbms_assert.enquote_literal('it''s')" },
    { u"tvxroutines", u"ORACLE", u"ADD_MONTHS", "date, integer", { text(u"2024-01-31"), integer(1) },
        "SELECT oracle.add_months('2024-01-31'::date, 1)" },
    { u"tvxroutines", u"ORACLE", u"LAST_DAY", "date", { text(u"2024-02-10") },
        "SELECT oracle.last_day('2024-02-10'::date)" },
    { u"tvxroutines", u"ORACLE", u"MONTHS_BETWEEN", "date, date", { text(u"2024-03-31"), text(u"2024-01-31") },
        "SELECT oracle.months_between('2024-03-31'::date, '2024-01-31'::date)" },
    { u"tvxroutines", u"ORACLE", u"NEXT_DAY", "date, text", { text(u"2024-01-01"), text(u"friday") },
        "SELECT oracle.next_day('2024-01-01'::date, 'friday')" },
    // Functions without arguments, void functions, OUT and IN OUT arguments.
    { u"tvxroutines", u"TAP", u"PGTAP_VERSION", "", {}, "SELECT tap.pgtap_version()" },
    { u"tvxroutines", u"TAP", u"PG_VERSION_NUM", "", {}, "SELECT tap.pg_version_num()" },
    { u"tvxroutines", u"DBMS_OUTPUT", u"PUT_LINE", "text", { text(u"hello") }, "SELECT dbms_output.put_line('hello')" },
    { u"tvxroutines", u"DBMS_OUTPUT", u"GET_LINES", "text[], integer", { integer(5) },
        "SELECT * FROM dbms_output.get_lines(5)" },
    // Sets: every row.
    { u"tvxroutines", u"PLVLEX", u"TOKENS", "text, boolean, boolean, integer, text, integer, text, text, text",
        { text(u"a b"), Variant::boolean(true), Variant::boolean(true) },
        "SELECT * FROM plvlex.tokens('a b', true, true)" },
    { u"tvxroutines", u"TAP", u"_FINISH", "integer, integer, integer, boolean",
        { integer(2), integer(3), integer(0), Variant() }, "SELECT * FROM tap._finish(2, 3, 0)" },
    // The sample: a procedure with IN OUT and OUT arguments, one with a default, a function.
    { u"tvxpg", u"PAYROLL", u"ADJUST_BONUS", "integer, numeric, character varying", { integer(7), Variant(100.5) },
        "CALL payroll.adjust_bonus(7, 100.5, NULL)" },
    { u"tvxpg", u"PAYROLL", u"STAFF_COUNT", "", {}, "SELECT payroll.staff_count()" },
};

// What psql gives for one statement: its rows, one a line, columns joined by "|".
std::string psql_rows(const std::filesystem::path& dir, std::u16string_view alias, std::string_view sql)
{
    auto database = alias == u"tvxpg" ? "tvxd" : "tvxroutines";
    auto file = dir / "statement.sql";
    std::ofstream(file) << sql << ";\n";
    auto outcome = run_program({ std::string(VYN_PG_BIN) + "/psql", "-X", "-q", "-A", "-t", "-v", "ON_ERROR_STOP=1",
        "-h", cluster().socket().string(), "-p", std::to_string(kPort), "-U", cluster().owner, "-d", database, "-f",
        file.string() });
    EXPECT_EQ(outcome.status, 0) << sql << "\n" << outcome.output;
    return outcome.output;
}

// Values written as Lua and as C++ source.
std::string lua_value(const Variant& value)
{
    switch (value.type()) {
    case vyn::VarType::Empty:
        return "nil";
    case vyn::VarType::Null:
        return "Null";
    case vyn::VarType::Bool:
        return value.to_bool() ? "true" : "false";
    case vyn::VarType::Text:
        return fmt::format("{:?}", vyn::to_utf8(value.string()));
    default:
        return vyn::to_utf8(value.to_string());
    }
}

std::string cpp_value(const Variant& value)
{
    switch (value.type()) {
    case vyn::VarType::Empty:
        return "vyn::Variant()";
    case vyn::VarType::Null:
        return "vyn::Variant::null()";
    case vyn::VarType::Bool:
        return fmt::format("vyn::Variant::boolean({})", value.to_bool());
    case vyn::VarType::Text:
        return fmt::format("vyn::Variant(vyn::String(u{:?}))", vyn::to_utf8(value.string()));
    case vyn::VarType::Float64:
        return fmt::format("vyn::Variant({})", value.to_double());
    default:
        return fmt::format("vyn::Variant(std::int32_t {{ {} }})", value.to_int32());
    }
}

// One routine of a case, generated for: its description and the code's names.
struct Generated {
    ProcedureInfo info;
    vyn::codegen::ProcedureNames names;
    std::int32_t overload = 1;
};

class RealRoutines : public testing::Test {
protected:
    void SetUp() override
    {
        if (!cluster().run_sql("tvxroutines", "SELECT 1")) {
            if (std::getenv("CI"))
                FAIL() << "the cluster has no tvxroutines, and CI must run these tests";
            GTEST_SKIP() << "the cluster has no tvxroutines (orafce and pgTAP are not installed)";
        }
        for (auto alias : { u"tvxroutines", u"tvxpg" })
            databases[std::u16string(alias)] = client::Session(session).open_database(alias, u"HALVO/halvo");
    }

    // The overload whose declared types are the case's, found as a caller of the generator
    // finds it: in the package's description.
    Generated generated(const RoutineCase& routine)
    {
        auto& database = *databases.at(std::u16string(routine.alias));
        vyn::codegen::PackageDescription package(database, routine.package);
        auto first = package.procedure(routine.routine);
        for (std::int32_t overload = 1; overload <= first.overloads; ++overload) {
            auto info = package.procedure(routine.routine, overload);
            std::string types;
            for (const auto& argument : info.arguments)
                types += (types.empty() ? "" : ", ") + vyn::to_utf8(argument.type_name);
            if (types == routine.types)
                return { info, vyn::codegen::names_of(info), overload };
        }
        ADD_FAILURE() << "no overload of " << vyn::to_utf8(routine.routine) << " takes " << routine.types;
        return {};
    }

    // Every case's code of one variant, joined as the control joins them, each from the generator
    // of its case's database.
    std::string joined_code(
        String (vyn::codegen::SPCodeGenerator::*variant)(vyn::StringView, vyn::StringView, std::int32_t))
    {
        std::map<std::u16string, Ref<vyn::codegen::SPCodeGenerator>> generators;
        std::set<std::string> generated_names;
        std::string text;
        for (const auto& routine : kCases) {
            // Several cases of one overload share its code, as a function is defined once.
            if (!generated_names.insert(generated(routine).names.function).second)
                continue;
            auto& generator = generators[std::u16string(routine.alias)];
            if (!generator) {
                generator = vyn::make<vyn::codegen::SPCodeGenerator>();
                generator->SetDatabase(databases.at(std::u16string(routine.alias)));
            }
            text
                += vyn::to_utf8(((*generator).*variant)(routine.package, routine.routine, generated(routine).overload));
        }
        return text;
    }

    std::string expected() const
    {
        std::string text;
        for (std::size_t i = 0; i < std::size(kCases); ++i)
            text += fmt::format("@@ {}\n{}", i, psql_rows(dir.path(), kCases[i].alias, kCases[i].psql));
        return text;
    }

    Ref<vyn::Dispatch> session = vyn::make<server::Session>();
    std::map<std::u16string, Ref<vyn::Dispatch>> databases;
    Aliases aliases { fmt::format(
        "tvxroutines = {}\ntvxpg = {}\n", cluster().uri("tvxroutines"), cluster().uri("tvxd")) };
    vyn::test::TemporaryFolder dir;
};

// The case's lines as the generated code gave them, the rest of the output (notices) left out.
std::string case_lines(const std::string& output)
{
    std::string text;
    bool in_case = false;
    std::size_t start = 0;
    for (auto end = output.find('\n'); end != std::string::npos; start = end + 1, end = output.find('\n', start)) {
        std::string_view line(output.data() + start, end - start);
        if (line.starts_with("@@ "))
            in_case = true;
        if (line.starts_with("@@ ") || (in_case && line.starts_with("| ")))
            text += std::string(line.starts_with("| ") ? line.substr(2) : line) + "\n";
    }
    return text;
}

// Text of values as psql -A -t writes them: NULL empty, Booleans t and f, whole numbers without
// a fraction; rows of a dynaset one a line.
constexpr std::string_view kLuaDriver = R"lua(
local function text(value)
    if value == nil or value == Null then return "" end
    if type(value) == "boolean" then return value and "t" or "f" end
    if math.type(value) == "float" then
        if value == math.floor(value) then return string.format("%d", value) end
        for digits = 15, 17 do
            local shortest = string.format("%." .. digits .. "g", value)
            if tonumber(shortest) == value then return shortest end
        end
    end
    return tostring(value)
end
local function emit(...)
    local values = table.pack(...)
    if values.n == 1 and type(values[1]) == "userdata" and values[1] ~= Null then
        local rows = values[1]
        local count = rows.RecordCount
        if count > 0 then rows:MoveFirst() end
        for _ = 1, count do
            local fields = rows:Fields()
            local parts = {}
            for column = 0, fields.Count - 1 do parts[#parts + 1] = text(fields:Item(column).Value) end
            print("| " .. table.concat(parts, "|"))
            rows:MoveNext()
        end
        return
    end
    local parts = {}
    for i = 1, values.n do parts[i] = text(values[i]) end
    print("| " .. table.concat(parts, "|"))
end
local session = CreateObject("TarvexInProcServer.XTvxSession")
local databases = {}
local function database(alias)
    databases[alias] = databases[alias] or session:OpenDatabase(alias, "HALVO/halvo", 0)
    return databases[alias]
end
)lua";

TEST_F(RealRoutines, GeneratedLuaGivesWhatPsqlGives)
{
    std::string script = joined_code(&vyn::codegen::SPCodeGenerator::GetScriptCode) + std::string(kLuaDriver);
    for (std::size_t i = 0; i < std::size(kCases); ++i) {
        const auto& routine = kCases[i];
        std::string arguments = fmt::format("database({:?})", vyn::to_utf8(String(routine.alias)));
        for (const auto& value : routine.values)
            arguments += ", " + lua_value(value);
        script += fmt::format(
            "print(\"@@ {}\")\nemit(vyntree_procedures.{}({}))\n", i, generated(routine).names.function, arguments);
    }
    auto file = dir / "routines.lua";
    std::ofstream(file) << script;
    auto outcome = run_program({ VYN_HOST, file.string() },
        { std::string("VYN_REGISTRY=") + VYN_REGISTRY_FILE, std::string("TVX_ALIASES=") + std::getenv("TVX_ALIASES") });
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    EXPECT_EQ(case_lines(outcome.output), expected());
}

// The C++ side of the driver: the class form's members set from values, and everything the call
// gave back written as psql writes it.
constexpr std::string_view kCppDriver = R"cpp(
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace driver {

void set(vyn::String& member, const vyn::Variant& value) { member = value.to_string(); }
void set(double& member, const vyn::Variant& value) { member = value.to_double(); }
void set(std::int32_t& member, const vyn::Variant& value) { member = value.to_int32(); }
void set(std::int64_t& member, const vyn::Variant& value) { member = value.to_int64(); }
void set(bool& member, const vyn::Variant& value) { member = value.to_bool(); }
void set(vyn::Variant& member, const vyn::Variant& value) { member = value; }
template<class T>
void set(std::optional<T>& member, const vyn::Variant& value)
{
    if (value.is_empty()) {
        member.reset();
        return;
    }
    T held {};
    set(held, value);
    member = held;
}

std::string text(const vyn::Variant& value)
{
    switch (value.type()) {
    case vyn::VarType::Empty:
    case vyn::VarType::Null:
        return "";
    case vyn::VarType::Bool:
        return value.to_bool() ? "t" : "f";
    case vyn::VarType::Float32:
    case vyn::VarType::Float64: {
        char buffer[64];
        double number = value.to_double();
        if (number == std::floor(number)) {
            std::snprintf(buffer, sizeof buffer, "%.0f", number);
            return buffer;
        }
        for (int digits = 15; digits <= 17; ++digits) {
            std::snprintf(buffer, sizeof buffer, "%.*g", digits, number);
            if (std::strtod(buffer, nullptr) == number)
                break;
        }
        return buffer;
    }
    default:
        return vyn::to_utf8(value.to_string());
    }
}
std::string text(const vyn::String& value) { return vyn::to_utf8(value); }
std::string text(bool value) { return value ? "t" : "f"; }
std::string text(double value) { return text(vyn::Variant(value)); }
std::string text(std::int32_t value) { return std::to_string(value); }
std::string text(std::int64_t value) { return std::to_string(value); }

std::string rows(const vyn::Ref<vyn::Dispatch>& dynaset)
{
    std::string lines;
    auto count = dynaset->get("RecordCount").to_int32();
    if (count > 0)
        dynaset->call("MoveFirst");
    for (std::int32_t row = 0; row < count; ++row) {
        auto fields = dynaset->get("Fields").to_object();
        std::string line;
        for (std::int32_t column = 0; column < fields->get("Count").to_int32(); ++column) {
            auto field = fields->get("Item", vyn::Variant(column)).to_object();
            line += (column ? "|" : "") + text(field->get("Value"));
        }
        lines += "| " + line + "\n";
        dynaset->call("MoveNext");
    }
    return lines;
}

}
)cpp";

using RunFunction = void (*)(vyn::Dispatch* routines, vyn::Dispatch* sample, std::string* out);

TEST_F(RealRoutines, GeneratedCppGivesWhatPsqlGives)
{
    std::string source = joined_code(&vyn::codegen::SPCodeGenerator::GetClassCode) + std::string(kCppDriver)
        + "extern \"C\" __attribute__((visibility(\"default\"))) void run(vyn::Dispatch* routines, "
          "vyn::Dispatch* sample, std::string* out)\n{\n    using namespace driver;\n";
    for (std::size_t i = 0; i < std::size(kCases); ++i) {
        const auto& routine = kCases[i];
        auto [info, names, overload] = generated(routine);
        std::string body = fmt::format("        {} call;\n", names.function);
        std::vector<std::string> given_back;
        std::size_t value = 0;
        for (std::size_t a = 0; a < info.arguments.size(); ++a) {
            const auto& argument = info.arguments[a];
            bool rows = info.result == CallResult::Rows;
            if (argument.mode != vyn::codegen::ArgumentMode::Out && value < routine.values.size())
                body += fmt::format(
                    "        set(call.{}, {});\n", names.arguments[a], cpp_value(routine.values[value++]));
            if (argument.mode != vyn::codegen::ArgumentMode::In && !rows)
                given_back.push_back("text(call." + names.arguments[a] + ")");
        }
        auto database = routine.alias == u"tvxpg" ? "*sample" : "*routines";
        if (info.result == CallResult::Rows) {
            body += fmt::format("        *out += rows(call.execute({}));\n", database);
        } else {
            // The call runs before any member it set is read.
            if (info.result == CallResult::Value) {
                body += fmt::format("        auto result = call.execute({});\n", database);
                given_back.insert(given_back.begin(), "text(result)");
            } else {
                body += fmt::format("        call.execute({});\n", database);
            }
            std::string line = "std::string()";
            for (const auto& part : given_back)
                line += (line == "std::string()" ? " + " : " + \"|\" + ") + part;
            body += fmt::format("        *out += \"| \" + {} + \"\\n\";\n", line);
        }
        source += fmt::format("    *out += \"@@ {}\\n\";\n    try {{\n{}    }} catch (const std::exception& error) {{\n"
                              "        *out += std::string(\"| failed: \") + error.what() + \"\\n\";\n    }}\n",
            i, body);
    }
    source += "}\n";
    auto file = dir / "routines.cpp";
    auto library = dir / "routines.so";
    std::ofstream(file) << source;
    auto compiled = run_program({ VYN_CXX_COMPILER, "-std=c++20", "-Wall", "-Wextra", "-Werror", "-shared", "-fPIC",
        "-I" VYN_RUNTIME_INCLUDE, "-o", library.string(), file.string() });
    ASSERT_EQ(compiled.status, 0) << compiled.output << source;
    void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << ::dlerror();
    auto run = reinterpret_cast<RunFunction>(::dlsym(handle, "run"));
    std::string out;
    run(databases.at(u"tvxroutines").get(), databases.at(u"tvxpg").get(), &out);
    ::dlclose(handle);
    EXPECT_EQ(case_lines(out), expected());
}

// Each of a package's procedure nodes, opened, shows the arguments of its own routine: the k-th
// node of a name the k-th routine of that name in creation order, as pg_proc holds them. The
// argument texts are built here from the catalog: name (ARG<n> where it has none), mode and the
// type code's name, or where the type has no code its own name.
constexpr std::string_view kRoutineArguments = R"sql(
SELECT CASE WHEN p.proname ~ '^[a-z_][a-z0-9_$]*$' THEN upper(p.proname) ELSE p.proname END
    || coalesce(string_agg(' / '
    || CASE WHEN coalesce(a.name, '') = '' THEN 'ARG' || a.position
            WHEN a.name ~ '^[a-z_][a-z0-9_$]*$' THEN upper(a.name) ELSE a.name END
    || ' ' || CASE a.mode WHEN 'o' THEN 'out' WHEN 'b' THEN 'in/out' ELSE 'in' END || ' '
    || CASE WHEN bt.oid = 1043 THEN 'Varchar2' WHEN bt.oid IN (1700, 20) THEN 'Number'
            WHEN bt.oid IN (21, 23) THEN 'Signed Int' WHEN bt.oid = 701 THEN 'Float'
            WHEN bt.oid IN (25, 1042) THEN 'String' WHEN bt.oid IN (19, 18) THEN 'Varchar'
            WHEN bt.oid = 700 THEN 'Real' WHEN bt.oid = 27 THEN 'Row ID'
            WHEN bt.oid = 26 OR bt.typname LIKE 'reg%' THEN 'Unsigned Int'
            WHEN bt.typcategory = 'A' THEN 'Varray' WHEN bt.typcategory = 'N' THEN 'Number'
            WHEN bt.typcategory = 'S' THEN 'String' ELSE format_type(a.type, NULL) END,
        '' ORDER BY a.position), '')
FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace
LEFT JOIN LATERAL unnest(coalesce(p.proallargtypes, p.proargtypes::oid[]),
        coalesce(p.proargmodes, array_fill('i'::"char", ARRAY[p.pronargs::int4])),
        coalesce(p.proargnames, ARRAY[]::text[])) WITH ORDINALITY AS a(type, mode, name, position)
    ON a.type IS NOT NULL AND a.mode <> 't'
LEFT JOIN pg_type t ON t.oid = a.type
LEFT JOIN pg_type bt ON bt.oid = CASE WHEN t.typtype = 'd' THEN t.typbasetype ELSE t.oid END
WHERE n.nspname = 'oracle' AND p.prokind IN ('p', 'f')
GROUP BY p.oid, p.proname
ORDER BY p.oid
)sql";

// The procedures of a package from the printed tree ("#index <indent>text [image] {tag}"), each
// with its argument texts, in the form of kRoutineArguments.
std::string procedures_of(const std::string& tree, std::string_view package)
{
    std::string text;
    bool in_package = false;
    std::size_t start = 0;
    for (auto end = tree.find('\n'); end != std::string::npos; start = end + 1, end = tree.find('\n', start)) {
        std::string_view line(tree.data() + start, end - start);
        auto space = line.find(' ');
        auto depth = (line.find_first_not_of(' ', space + 1) - space - 1) / 2;
        auto node = line.substr(space + 1 + depth * 2, line.rfind(" [") - space - 1 - depth * 2);
        if (depth == 1)
            in_package = node == package;
        else if (in_package && depth == 2)
            text += (text.empty() ? "" : "\n") + std::string(node);
        else if (in_package && depth == 3)
            text += " / " + std::string(node);
    }
    return text + "\n";
}

TEST_F(RealRoutines, EveryOverloadsNodeShowsItsOwnRoutinesArguments)
{
    auto tree = run_program(
        { VYN_HOST, std::string(VYN_SCRIPTS) + "/pg_overloads.lua", "tvxroutines", cluster().owner, "ORACLE" },
        { std::string("VYN_REGISTRY=") + VYN_REGISTRY_FILE, std::string("TVX_ALIASES=") + std::getenv("TVX_ALIASES") });
    ASSERT_EQ(tree.status, 0) << tree.output;
    auto expected = psql_rows(dir.path(), u"tvxroutines", kRoutineArguments);
    EXPECT_GT(std::count(expected.begin(), expected.end(), '\n'), 300);
    EXPECT_EQ(procedures_of(tree.output, "ORACLE"), expected);
}

}
}
