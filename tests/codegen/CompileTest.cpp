#include "Support.h"
#include "vyn/test/TemporaryFolder.h"

#include <lua.hpp>

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace vyn::codegen::test {
namespace {

namespace fs = std::filesystem;

struct Ticked {
    String package;
    String procedure;
    std::int32_t overload = 1;
};

// The procedures of the sample packages, both overloads of FIND among them, joined into one
// translation unit or chunk as the control joins them.
const Ticked kProcedures[] = {
    { u"PAYROLL", u"RAISE_SALARY" },
    { u"PAYROLL", u"LIST_STAFF" },
    { u"PAYROLL", u"FIND", 1 },
    { u"PAYROLL", u"FIND", 2 },
    { u"PAYROLL", u"ALL_TYPES" },
    { u"PAYROLL", u"STAFF_COUNT" },
    { u"PAYROLL", u"IS_ACTIVE" },
    { u"PAYROLL", u"BUMP" },
    { u"PAYROLL", u"STAFF" },
    { u"ODD", u"odd name" },
    { u"Q", u"P\\\n\u00c9" },
};

using CodeVariant = String (SPCodeGenerator::*)(StringView, StringView, std::int32_t);

std::string read_file(const fs::path& path)
{
    // A file that cannot be opened gives an empty string, so a missing compiler log does not hide
    // the failure being reported.
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Writes generated code into a temporary directory and runs the project's compiler on it.
class Compiled : public testing::Test {
protected:
    // All procedures' texts of one variant, joined as the control joins them.
    std::string joined_texts(CodeVariant variant)
    {
        std::string text;
        for (const auto& ticked : kProcedures)
            text += to_utf8(((*generator).*variant)(ticked.package, ticked.procedure, ticked.overload));
        return text;
    }

    // Compiles `source` with the given options; the compiler's messages on failure.
    testing::AssertionResult compile(const std::string& source, std::string_view options)
    {
        auto file = directory / "generated.cpp";
        // The temporary stream is closed at the end of this statement, so the source is completely
        // written before the compiler reads it.
        std::ofstream(file) << source;
        auto log = directory / "compiler.log";
        // Because of -Werror a mere warning in generated code fails the test. Paths are quoted in
        // case they contain spaces, and both output streams go to the log.
        auto command = "\"" VYN_CXX_COMPILER "\" -std=c++20 -Wall -Wextra -Wshadow -Werror -I\"" VYN_RUNTIME_INCLUDE
                       "\" "
            + std::string(options) + " \"" + file.string() + "\" > \"" + log.string() + "\" 2>&1";
        if (std::system(command.c_str()) != 0)
            return testing::AssertionFailure() << read_file(log) << "\nin:\n" << source;
        return testing::AssertionSuccess();
    }

    // The order of these members matters, as they are initialised from top to bottom: the path
    // refers to the folder, and the generator is made from the database.
    vyn::test::TemporaryFolder folder;
    const fs::path& directory = folder.path();
    Ref<FakeDatabase> db = sample_database();
    Ref<SPCodeGenerator> generator = generator_for(db);
};

TEST_F(Compiled, FunctionsAndClassesCompileAgainstTheRuntimeHeaders)
{
    // The two variants are compiled apart because they reuse names: PAYROLL_RAISE_SALARY is a
    // function in one and a class in the other.
    EXPECT_TRUE(compile(joined_texts(&SPCodeGenerator::GetCode), "-fsyntax-only"));
    EXPECT_TRUE(compile(joined_texts(&SPCodeGenerator::GetClassCode), "-fsyntax-only"));
}

// Runs RAISE_SALARY(7, 0.5, NEW_SALARY, NOTE) through one C++ variant of the generated code.
struct RunCase {
    std::string name;
    CodeVariant variant;
    // The statements placed in the body of the exported run function; they may use its parameters
    // database, new_salary and note.
    std::string_view driver;
};

const RunCase kRunCases[] = {
    { "function", &SPCodeGenerator::GetCode, "    PAYROLL_RAISE_SALARY(database, 7, 0.5, *new_salary, *note);\n" },
    { "class", &SPCodeGenerator::GetClassCode,
        "    PAYROLL_RAISE_SALARY call;\n    call.EMP_ID = 7;\n    call.PCT = 0.5;\n    call.NOTE = *note;\n"
        "    call.execute(database);\n    *new_salary = call.NEW_SALARY;\n    *note = call.NOTE;\n" },
};

using RunFunction = void (*)(Dispatch&, double*, String*);

TEST_F(Compiled, GeneratedCodeBindsTheArgumentsAndReadsTheOutValuesBack)
{
    for (const auto& run_case : kRunCases) {
        SCOPED_TRACE(run_case.name);
        auto source = to_utf8(((*generator).*run_case.variant)(u"PAYROLL", u"RAISE_SALARY", 1))
            + "\nextern \"C\" __attribute__((visibility(\"default\"))) void run(vyn::Dispatch& database, "
              "double* new_salary, vyn::String* note)\n{\n"
            + std::string(run_case.driver) + "}\n";
        auto library = directory / (run_case.name + ".so");
        ASSERT_TRUE(compile(source, "-shared -fPIC -o \"" + library.string() + "\""));
        void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << ::dlerror();
        auto run = reinterpret_cast<RunFunction>(::dlsym(handle, "run"));
        ASSERT_NE(run, nullptr);

        db->call_results = { { 2, Variant(1234.5) }, { 3, Variant(u"raised") } };
        double new_salary = 0;
        String note = u"before";
        run(*db, &new_salary, &note);
        EXPECT_EQ(db->log().back(),
            "ExecuteSQL CALL HALVO.PAYROLL.RAISE_SALARY(:1, :2, :3, :4) | 7 | 0.5 | Empty | 'before'");
        EXPECT_EQ(new_salary, 1234.5);
        EXPECT_EQ(note, u"raised");

        // A value the generated code cannot convert is the runtime's error, not a crash.
        db->call_results[3] = Variant::null();
        expect_error(errc::invalid_use_of_null, "", [&] { run(*db, &new_salary, &note); });
        ::dlclose(handle);
    }
}

class Script : public testing::Test {
protected:
    // Runs after a failed assertion too, so the interpreter is closed in each case.
    void TearDown() override { lua_close(lua); }

    testing::AssertionResult load(const std::string& chunk)
    {
        // This only compiles the chunk. On success it is left as a function on top of the stack,
        // where lua_pcall expects it.
        if (luaL_loadstring(lua, chunk.c_str()) != LUA_OK)
            return testing::AssertionFailure() << lua_tostring(lua, -1) << "\nin:\n" << chunk;
        return testing::AssertionSuccess();
    }

    lua_State* lua = luaL_newstate();
    Ref<FakeDatabase> db = sample_database();
    Ref<SPCodeGenerator> generator = generator_for(db);
};

TEST_F(Script, JoinedScriptsLoadWithoutASyntaxError)
{
    std::string chunk;
    for (const auto& ticked : kProcedures)
        chunk += to_utf8(generator->GetScriptCode(ticked.package, ticked.procedure, ticked.overload));
    EXPECT_TRUE(load(chunk));
}

TEST_F(Script, APackageOfManyProceduresLoadsAsOneChunk)
{
    luaL_openlibs(lua);
    // Well above the 200 local variables Lua allows in one function, so scripts that each declared
    // a local at the top level would fail to load when joined.
    constexpr int kCount = 450;
    Package big { u"HALVO", { u"PACKAGE BIG IS END;" }, {} };
    for (int i = 0; i < kCount; ++i)
        big.subprograms.push_back({ ascii("P" + std::to_string(i)), { argument(u"X", kIn, type::number) } });
    db->set_package(u"BIG", big);
    std::string chunk;
    for (const auto& subprogram : big.subprograms)
        chunk += to_utf8(generator->GetScriptCode(u"BIG", subprogram.name));
    // Counting the table's entries also shows that no procedure replaced another, since a repeated
    // key would lower the total.
    ASSERT_TRUE(
        load(chunk + "local count = 0\nfor _ in pairs(vyntree_procedures) do count = count + 1 end\nreturn count\n"));
    ASSERT_EQ(lua_pcall(lua, 0, 1, 0), LUA_OK) << lua_tostring(lua, -1);
    EXPECT_EQ(lua_tointeger(lua, -1), kCount);
}

// A stand-in for the database proxy of vynhost: ExecuteSQL logs its statement and values and
// returns a list that gives "out<position>" for a value bound as nil and the bound value with a
// quote appended otherwise.
constexpr std::string_view kScriptDriver = R"lua(
local log = {}
local db = {}
function db:ExecuteSQL(sql, ...)
    local bound = table.pack(...)
    local parts = { sql }
    for i = 1, bound.n do parts[#parts + 1] = tostring(bound[i]) end
    log[#log + 1] = table.concat(parts, " | ")
    return setmetatable({}, { __call = function(_, position)
        local value = bound[position + 1]
        if value == nil then return "out" .. position end
        return tostring(value) .. "'"
    end })
end
local new_salary, note = vyntree_procedures.PAYROLL_RAISE_SALARY(db, 7, 0.5, "before")
return log[1], new_salary, note
)lua";

TEST_F(Script, ScriptBindsTheArgumentsAndReturnsTheOutValues)
{
    luaL_openlibs(lua);
    ASSERT_TRUE(load(to_utf8(generator->GetScriptCode(u"PAYROLL", u"RAISE_SALARY")) + std::string(kScriptDriver)));
    // The call removes the chunk from the stack, so the three results lie at indexes 1 to 3.
    ASSERT_EQ(lua_pcall(lua, 0, 3, 0), LUA_OK) << lua_tostring(lua, -1);
    // The nil appears in the log because table.pack keeps the argument count in n. Position 2
    // reads bound[3], which is nil, and gives "out2"; position 3 reads bound[4] and gives "before"
    // with a quote added.
    EXPECT_STREQ(lua_tostring(lua, 1), "CALL HALVO.PAYROLL.RAISE_SALARY(:1, :2, :3, :4) | 7 | 0.5 | nil | before");
    EXPECT_STREQ(lua_tostring(lua, 2), "out2");
    EXPECT_STREQ(lua_tostring(lua, 3), "before'");
}

}
}
