/*
 * Defines the Lua metatables for proxies of automation objects and for their bound members.
 * Indexing a proxy looks the name up in the host's member cache, then either reads a property at
 * once or yields a bound member, which invokes when called and reads its value when indexed.
 * Arguments and results are converted between Lua values and Variants on the way. The functions
 * that throw run through lua_entry, and open must run before a bound member is pushed.
 */
#include "vyn/host/ObjectProxy.h"

#include "vyn/host/LuaValues.h"
#include "vyn/host/MemberCache.h"
#include "vyn/host/ScriptHost.h"

#include <fmt/format.h>

namespace vyn::host::proxy {

namespace {

// A bound member; its user value is the proxy of its object.
struct Member {
    DispId id = 0;
    InvokeKind kind = InvokeKind::Method;
};

std::string_view member_name(lua_State* state, int index)
{
    // The type is tested first because lua_tolstring would also accept a number and turn it into a
    // string in place.
    if (lua_type(state, index) != LUA_TSTRING)
        throw Error(errc::member_not_found,
            fmt::format("{}: a member is named by a string, not a {}", standard_message(errc::member_not_found),
                luaL_typename(state, index)));
    std::size_t length = 0;
    const char* name = lua_tolstring(state, index, &length);
    return { name, length };
}

const MemberUse& use_of(lua_State* state, const Dispatch& object, std::string_view name)
{
    return host_of(state).members().use(object, name);
}

// `proxy` must be an absolute stack index, since the new userdata has already moved the top when
// it is read. The user value keeps the proxy, and through it the object, alive as long as the
// bound member.
void push_member(lua_State* state, int proxy, const MemberUse& use)
{
    auto* member = static_cast<Member*>(lua_newuserdatauv(state, sizeof(Member), 1));
    *member = Member { use.id, *use.call };
    luaL_setmetatable(state, kMemberType);
    lua_pushvalue(state, proxy);
    lua_setiuservalue(state, -2, 1);
}

void push_result(lua_State* state, Dispatch& object, DispId id, InvokeKind kind, std::span<Variant> args)
{
    push_variant(state, object.invoke(id, kind, args));
}

int object_index(lua_State* state)
{
    auto object = to_object(state, 1);
    const auto& use = use_of(state, *object, member_name(state, 2));
    if (use.call)
        push_member(state, 1, use);
    else
        push_result(state, *object, use.id, InvokeKind::PropertyGet, {});
    return 1;
}

int object_newindex(lua_State* state)
{
    auto object = to_object(state, 1);
    const auto& use = use_of(state, *object, member_name(state, 2));
    Variant value = to_variant(state, 3);
    // A put by reference needs both an object value and a member that offers it; numbers and
    // strings take the plain put.
    auto kind = value.is_object() && use.put_by_reference ? InvokeKind::PropertyPutRef : InvokeKind::PropertyPut;
    object->invoke(use.id, kind, std::span(&value, 1));
    return 0;
}

int object_call(lua_State* state)
{
    auto object = to_object(state, 1);
    auto args = to_variants(state, 2);
    push_result(state, *object, kDispIdValue, InvokeKind::Method, args);
    return 1;
}

int object_tostring(lua_State* state)
{
    auto object = to_object(state, 1);
    lua_pushfstring(state, "%s: %p", object->interface_info().name().c_str(), static_cast<void*>(object.get()));
    return 1;
}

int object_eq(lua_State* state)
{
    auto* a = proxy_object(state, 1);
    // Two proxies are equal when they hold the same object; a null on the left is never equal.
    lua_pushboolean(state, a && a == proxy_object(state, 2));
    return 1;
}

int object_gc(lua_State* state)
{
    // Only proxies have this finalizer. A proxy that a later finalizer brings back holds none.
    static_cast<Object*>(lua_touserdata(state, 1))->object = nullptr;
    return 0;
}

// Leaves the member's object at the top of the stack.
const Member& bound_member(lua_State* state)
{
    auto* member = static_cast<Member*>(luaL_testudata(state, 1, kMemberType));
    if (!member)
        throw Error(errc::object_required);
    lua_getiuservalue(state, 1, 1);
    return *member;
}

int member_call(lua_State* state)
{
    // Taken before bound_member pushes the proxy: for obj.f() that push lands in slot 2 and would
    // pass for a self argument.
    int top = lua_gettop(state);
    const auto& member = bound_member(state);
    auto object = to_object(state, -1);
    // With obj:f(5) slot 2 holds the very proxy the member is bound to, so the arguments start at
    // 3; with obj.f(5) they start at 2.
    int first = top >= 2 && lua_rawequal(state, 2, -1) ? 3 : 2;
    // Off the stack before to_variants, which would otherwise take the proxy as a last argument.
    lua_pop(state, 1);
    auto args = to_variants(state, first);
    push_result(state, *object, member.id, member.kind, args);
    return 1;
}

// Reads through the member with no arguments and leaves the result at the top, above the proxy,
// where member_index and member_newindex reach it by negative indexes.
int member_value(lua_State* state)
{
    const auto& member = bound_member(state);
    auto object = to_object(state, -1);
    push_result(state, *object, member.id, member.kind, {});
    return 1;
}

// Indexing a bound member indexes its value; Lua does that part, outside any C++ frame.
int member_index(lua_State* state)
{
    lua_entry<member_value>(state);
    lua_pushvalue(state, 2);
    lua_gettable(state, -2);
    return 1;
}

int member_newindex(lua_State* state)
{
    lua_entry<member_value>(state);
    lua_pushvalue(state, 2);
    lua_pushvalue(state, 3);
    lua_settable(state, -3);
    return 0;
}

int member_tostring(lua_State* state)
{
    const auto& member = bound_member(state);
    auto object = to_object(state, -1);
    const auto& info = object->interface_info();
    auto position = info.find(member.id, member.kind);
    lua_pushfstring(state, "%s.%s", info.name().c_str(), position ? info.members()[*position].name.c_str() : "?");
    return 1;
}

void set_functions(lua_State* state, const luaL_Reg* functions)
{
    luaL_setfuncs(state, functions, 0);
    lua_pop(state, 1);
}

}

void open(lua_State* state)
{
    static constexpr luaL_Reg kObjectFunctions[] = {
        { "__index", lua_entry<object_index> },
        { "__newindex", lua_entry<object_newindex> },
        { "__call", lua_entry<object_call> },
        { "__tostring", lua_entry<object_tostring> },
        { "__eq", object_eq },
        { "__gc", object_gc },
        { nullptr, nullptr },
    };
    static constexpr luaL_Reg kMemberFunctions[] = {
        { "__index", member_index },
        { "__newindex", member_newindex },
        { "__call", lua_entry<member_call> },
        { "__tostring", lua_entry<member_tostring> },
        { nullptr, nullptr },
    };
    luaL_newmetatable(state, kObjectType);
    set_functions(state, kObjectFunctions);
    luaL_newmetatable(state, kMemberType);
    set_functions(state, kMemberFunctions);
}

}
