#pragma once

#include "vyn/host/LuaSupport.h"
#include "vyn/runtime/Dispatch.h"

namespace vyn::host {

// The Lua face of automation objects. A proxy is a userdata holding a reference to its object:
// `obj.Name` reads a property, `obj.Name = v` puts one (by reference for an object value when the
// member has that form), `obj(...)` calls the default member. Where `obj.Name` is a method or a
// property that takes parameters it yields a bound member: calling it runs the member (a leading
// `obj` is dropped, so `obj:Name(...)` and `obj.Name(...)` agree) and indexing it indexes the
// member's value without arguments (`dyn.Fields.Count`).
namespace proxy {

inline constexpr char kObjectType[] = "vyn.Object";
inline constexpr char kMemberType[] = "vyn.Member";

// Creates the metatables.
void open(lua_State* state);

struct Object {
    // Released when the proxy is collected.
    Ref<Dispatch> object;
};

}

}
