/*
 * Checks the mapping between Variant and Lua values in both directions. The fixture owns a script
 * host and borrows its Lua state, and round_trip and lua_kind pop what they push so that the stack
 * stays balanced. The tests compare Lua types, values after a round trip and the errors for values
 * that cannot be converted.
 */
#include "vyn/host/LuaValues.h"

#include "vyn/framework/Font.h"
#include "vyn/host/ScriptHost.h"

#include "vyn/test/Errors.h"
#include "vyn/test/TemporaryFolder.h"

#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <limits>

using namespace vyn;

namespace {

class LuaValues : public testing::Test {
protected:
    // Members are initialised in declaration order, so m_folder has to stay before m_host and
    // m_host before m_state, each being built from the one before it.
    LuaValues()
        : m_host(Registry(m_folder / "no-registry.txt"))
        , m_state(m_host.state())
    {
    }

    // The value after a trip into Lua and back.
    Variant round_trip(const Variant& value)
    {
        push_variant(value);
        auto back = host::to_variant(m_state, -1);
        // to_variant reads the value without removing it, so it is popped here.
        lua_pop(m_state, 1);
        return back;
    }
    void push_variant(const Variant& value) { host::push_variant(m_state, value); }
    // The Lua type name of a value and, for numbers, its subtype.
    std::string lua_kind(const Variant& value)
    {
        push_variant(value);
        std::string kind = luaL_typename(m_state, -1);
        if (lua_type(m_state, -1) == LUA_TNUMBER)
            kind = lua_isinteger(m_state, -1) ? "integer" : "float";
        lua_pop(m_state, 1);
        return kind;
    }
    std::int32_t error_of(int index)
    {
        // The qualified name is needed because this member hides the free helper. The result is 0
        // when the conversion raises nothing.
        return vyn::test::error_of([&] { host::to_variant(m_state, index); });
    }
    std::int32_t error_of_global(const char* name)
    {
        lua_getglobal(m_state, name);
        auto number = error_of(-1);
        lua_pop(m_state, 1);
        return number;
    }

    vyn::test::TemporaryFolder m_folder;
    host::ScriptHost m_host;
    lua_State* m_state;
};

TEST_F(LuaValues, MapEveryAutomationType)
{
    EXPECT_EQ(lua_kind(Variant()), "nil");
    EXPECT_EQ(lua_kind(Variant::null()), "userdata");
    EXPECT_EQ(lua_kind(Variant::nothing()), "userdata");
    EXPECT_EQ(lua_kind(Variant::boolean(true)), "boolean");
    EXPECT_EQ(lua_kind(Variant(std::int16_t(-3))), "integer");
    EXPECT_EQ(lua_kind(Variant(std::int32_t(7))), "integer");
    EXPECT_EQ(lua_kind(Variant(std::int64_t(1) << 40)), "integer");
    EXPECT_EQ(lua_kind(Variant(0.5f)), "float");
    EXPECT_EQ(lua_kind(Variant(2.0)), "float");
    EXPECT_EQ(lua_kind(Variant(u"text")), "string");
    EXPECT_EQ(lua_kind(Variant(make_font())), "userdata");
}

TEST_F(LuaValues, ComeBackAsTheyWent)
{
    const Variant values[] = { Variant(), Variant::null(), Variant::nothing(), Variant::boolean(true),
        Variant::boolean(false), Variant(std::int32_t(-5)), Variant(std::numeric_limits<std::int64_t>::min()),
        Variant(0.25), Variant(u""), Variant(u"Gr\u00fc\u00dfe \U0001F600"), Variant(make_font()) };
    for (const auto& value : values)
        EXPECT_EQ(round_trip(value), value) << type_name(value.type());
}

TEST_F(LuaValues, NarrowIntegersWidenAndWideOnesStay)
{
    // An integer that fits 32 bits comes back as a 32-bit one: 2147483647 is the last to narrow,
    // while 2147483648 and -2147483649 are the first on either side to stay 64 bits wide. A
    // single-precision 0.5 comes back as a double.
    EXPECT_EQ(round_trip(Variant(std::int16_t(-3))), Variant(std::int32_t(-3)));
    EXPECT_EQ(round_trip(Variant(std::int64_t(2147483647))), Variant(std::int32_t(2147483647)));
    EXPECT_EQ(round_trip(Variant(std::int64_t(2147483648))), Variant(std::int64_t(2147483648)));
    EXPECT_EQ(round_trip(Variant(std::int64_t(-2147483649))), Variant(std::int64_t(-2147483649)));
    EXPECT_EQ(round_trip(Variant(0.5f)), Variant(0.5));
}

TEST_F(LuaValues, RefuseWhatHasNoAutomationValue)
{
    EXPECT_EQ(error_of_global("print"), errc::type_mismatch);
    EXPECT_EQ(error_of_global("string"), errc::type_mismatch);
    EXPECT_EQ(error_of_global("Null"), 0);
    // The byte 0xff cannot occur in UTF-8, so this value has a convertible Lua type but no valid
    // text. That gives a different error from the function and the table above.
    lua_pushlstring(m_state, "a\xff", 2);
    EXPECT_EQ(error_of(-1), errc::invalid_argument);
    lua_pop(m_state, 1);
}

TEST_F(LuaValues, ObjectsNeedProxies)
{
    lua_pushinteger(m_state, 1);
    lua_getglobal(m_state, "Nothing");
    push_variant(Variant(make_font()));
    // The stack now holds the font at -1, Nothing at -2 and the integer at -3. Nothing is userdata
    // as well but has no object behind it, so it raises object_not_set, while the integer raises
    // object_required.
    EXPECT_NE(host::proxy_object(m_state, -1), nullptr);
    EXPECT_EQ(host::proxy_object(m_state, -2), nullptr);
    EXPECT_EQ(vyn::test::error_of([&] { host::to_object(m_state, -2); }), errc::object_not_set);
    EXPECT_EQ(vyn::test::error_of([&] { host::to_object(m_state, -3); }), errc::object_required);
    lua_settop(m_state, 0);
}

}
