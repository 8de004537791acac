#pragma once

#include "vyn/runtime/Dispatch.h"
#include "vyn/runtime/Module.h"
#include "vyn/runtime/Registry.h"

#include <string_view>

namespace vyn {

// A new object of the class registered under `progid` in the registry (Registry::standard() unless
// given): loads its module once and asks it for the class object. Raises 429 when the ProgID is
// not registered or its module cannot be loaded or make the object.
Ref<Dispatch> create_object(std::string_view progid);
Ref<Dispatch> create_object(const Registry& registry, std::string_view progid);

// The class factory of a registered class, for its type library or repeated creation.
Ref<ClassFactory> class_factory(const Registry& registry, std::string_view progid);

}
