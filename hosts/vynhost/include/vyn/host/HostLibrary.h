#pragma once

#include "vyn/host/LuaSupport.h"
#include "vyn/runtime/Registry.h"

#include <string>
#include <string_view>

namespace vyn::host {

// Sets the globals CreateObject and host (place, load, save, resize, widget, expand, collapse, click,
// mouseup, tree, node, on, messages, changes, typelib).
void open_host_library(lua_State* state);

// The type library of a registered class as IDL-like text; raises errc::cannot_create_object
// when the class is not registered.
std::string type_library_text(const Registry& registry, std::string_view progid);

}
