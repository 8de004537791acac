/*
 * Converts values between Lua and automation: push_variant and push_object go one way, to_variant,
 * to_variants and to_object the other. Null and Nothing, which Lua lacks, are single userdata kept
 * in the registry and recognized by their metatables. A round trip keeps the value but not always
 * its width: an Int16 comes back as an Int32, a Float32 as a Float64.
 */
#include "vyn/host/LuaValues.h"

#include "vyn/host/ObjectProxy.h"

#include <fmt/format.h>
#include <limits>
#include <memory>
#include <string_view>

namespace vyn::host {

namespace {

constexpr char kNullType[] = "vyn.Null";
constexpr char kNothingType[] = "vyn.Nothing";

// The one instance of each is kept in the registry under these addresses.
const char kNullKey = 0;
// Only the addresses matter, so the two keys must remain separate objects.
const char kNothingKey = 0;

// Leaves the stack as it found it. The userdata has no content; its identity and metatable are all
// that counts.
void open_sentinel(lua_State* state, const char* type, const char* name, const void* key)
{
    lua_newuserdatauv(state, 0, 0);
    luaL_newmetatable(state, type);
    lua_pushstring(state, name);
    lua_setfield(state, -2, "__name");
    // Gives "Null" or "Nothing" for tostring, from the `__name` set above in place of the type
    // name luaL_newmetatable stores there.
    lua_pushcfunction(state, [](lua_State* s) -> int {
        luaL_getmetafield(s, 1, "__name");
        return 1;
    });
    lua_setfield(state, -2, "__tostring");
    lua_setmetatable(state, -2);
    // One copy goes to the registry, the other to the global, so a script that assigns to `Null`
    // does not change what push_variant yields.
    lua_pushvalue(state, -1);
    lua_rawsetp(state, LUA_REGISTRYINDEX, key);
    lua_setglobal(state, name);
}

// 2147483647 stays 32-bit, 2147483648 becomes 64-bit.
Variant integer_variant(lua_Integer value)
{
    if (value >= std::numeric_limits<std::int32_t>::min() && value <= std::numeric_limits<std::int32_t>::max())
        return Variant(static_cast<std::int32_t>(value));
    return Variant(static_cast<std::int64_t>(value));
}

Variant userdata_variant(lua_State* state, int index)
{
    if (luaL_testudata(state, index, proxy::kObjectType))
        return Variant(to_object(state, index));
    if (luaL_testudata(state, index, kNullType))
        return Variant::null();
    if (luaL_testudata(state, index, kNothingType))
        return Variant::nothing();
    // Reached when a script passes `obj.Name` without calling it; the separate message tells it
    // what to do.
    if (luaL_testudata(state, index, proxy::kMemberType))
        throw Error(errc::type_mismatch,
            fmt::format("{}: a method or a property that takes parameters is not a value; call it",
                standard_message(errc::type_mismatch)));
    throw Error(errc::type_mismatch,
        fmt::format("{}: this userdata has no automation value", standard_message(errc::type_mismatch)));
}

}

// Has to run before a Null or Nothing is pushed: until then the registry lookup would yield nil.
void open_values(lua_State* state)
{
    open_sentinel(state, kNullType, "Null", &kNullKey);
    open_sentinel(state, kNothingType, "Nothing", &kNothingKey);
}

void push_variant(lua_State* state, const Variant& value)
{
    // Each case pushes exactly one value, which callers count on. There is no default, so a new
    // VarType needs a case of its own.
    switch (value.type()) {
    case VarType::Empty:
        lua_pushnil(state);
        return;
    case VarType::Null:
        lua_rawgetp(state, LUA_REGISTRYINDEX, &kNullKey);
        return;
    case VarType::Int16:
    case VarType::Int32:
    case VarType::Int64:
        lua_pushinteger(state, value.to_int64());
        return;
    case VarType::Float32:
    case VarType::Float64:
        lua_pushnumber(state, value.to_double());
        return;
    case VarType::Bool:
        lua_pushboolean(state, value.to_bool());
        return;
    case VarType::Text: {
        auto text = to_utf8(value.string());
        lua_pushlstring(state, text.data(), text.size());
        return;
    }
    case VarType::Object:
        push_object(state, Ref<Dispatch>(value.object()));
        return;
    }
}

Variant to_variant(lua_State* state, int index)
{
    switch (lua_type(state, index)) {
    case LUA_TNONE:
    case LUA_TNIL:
        return {};
    case LUA_TBOOLEAN:
        return Variant::boolean(lua_toboolean(state, index));
    case LUA_TNUMBER:
        // The Lua subtype decides, not the value: 3 becomes an Int32, 3.0 a Float64.
        if (lua_isinteger(state, index))
            return integer_variant(lua_tointeger(state, index));
        return Variant(static_cast<double>(lua_tonumber(state, index)));
    case LUA_TSTRING: {
        std::size_t length = 0;
        // The length is passed on explicitly, so a zero byte inside the string does not cut it
        // short.
        const char* text = lua_tolstring(state, index, &length);
        return Variant(from_utf8(std::string_view(text, length)));
    }
    case LUA_TUSERDATA:
        return userdata_variant(state, index);
    default:
        throw Error(errc::type_mismatch,
            fmt::format("{}: a Lua {} has no automation value", standard_message(errc::type_mismatch),
                luaL_typename(state, index)));
    }
}

std::vector<Variant> to_variants(lua_State* state, int first)
{
    std::vector<Variant> values;
    // Trailing nils count towards lua_gettop, so `f(1, nil)` gives two values, the second Empty.
    // With `first` above the top the result is empty.
    for (int i = first; i <= lua_gettop(state); ++i)
        values.push_back(to_variant(state, i));
    return values;
}

void push_object(lua_State* state, Ref<Dispatch> object)
{
    if (!object) {
        lua_rawgetp(state, LUA_REGISTRYINDEX, &kNothingKey);
        return;
    }
    auto* proxy = static_cast<proxy::Object*>(lua_newuserdatauv(state, sizeof(proxy::Object), 0));
    // The object is constructed before the metatable is attached, so the collector cannot finalize
    // raw memory. Each call makes a new proxy with a reference of its own.
    std::construct_at(proxy, proxy::Object { std::move(object) });
    luaL_setmetatable(state, proxy::kObjectType);
}

Dispatch* proxy_object(lua_State* state, int index) noexcept
{
    auto* proxy = static_cast<proxy::Object*>(luaL_testudata(state, index, proxy::kObjectType));
    return proxy ? proxy->object.get() : nullptr;
}

Ref<Dispatch> to_object(lua_State* state, int index)
{
    // The caller gets its own reference, so the object survives even if the proxy is collected
    // meanwhile.
    if (auto* object = proxy_object(state, index))
        return Ref<Dispatch>(object);
    // A proxy that reaches this line has no object any more and counts as Nothing.
    if (luaL_testudata(state, index, kNothingType) || luaL_testudata(state, index, proxy::kObjectType))
        throw Error(errc::object_not_set);
    throw Error(errc::object_required,
        fmt::format("{}: got a {}", standard_message(errc::object_required), luaL_typename(state, index)));
}

}
