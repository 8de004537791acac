#pragma once

#include "vyn/host/LuaSupport.h"
#include "vyn/runtime/Dispatch.h"

#include <vector>

namespace vyn::host {

// Automation values in Lua: Empty is nil, Null and Nothing the globals of those names, Booleans
// booleans, integers Lua integers, floats Lua floats, strings UTF-8 strings, objects proxies.

// Creates the metatables and the globals Null and Nothing.
void open_values(lua_State* state);

void push_variant(lua_State* state, const Variant& value);
// The value at `index`. A Lua integer becomes a 32-bit integer when it fits, else a 64-bit one.
// Raises errc::invalid_argument for a string that is not UTF-8 and errc::type_mismatch for a
// Lua value with no automation counterpart (a table, a function, a bound member...).
Variant to_variant(lua_State* state, int index);
// The values at first..lua_gettop(state).
std::vector<Variant> to_variants(lua_State* state, int first);

// A proxy for the object, or Nothing when there is none.
void push_object(lua_State* state, Ref<Dispatch> object);
// The object of the proxy at `index`; raises errc::object_not_set for Nothing and
// errc::object_required for anything else that is not a proxy.
Ref<Dispatch> to_object(lua_State* state, int index);
// The object of the proxy at `index`, or nullptr when the value is no (live) proxy.
Dispatch* proxy_object(lua_State* state, int index) noexcept;

}
