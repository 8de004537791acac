#pragma once

#include "vyn/runtime/Guid.h"
#include "vyn/runtime/TypeInfo.h"

#include <string_view>

// How a host reaches the stored-procedure code generator: its ProgID, class and dispatch ids.
namespace vyn::codegen {

inline constexpr std::string_view kProgId = "VynCodeGen.SPCodeGenerator";
// The module's type library and the class in it: the ProgID's two parts.
inline constexpr std::string_view kLibraryName = kProgId.substr(0, kProgId.find('.'));
inline constexpr std::string_view kClassName = kProgId.substr(kProgId.find('.') + 1);
inline constexpr Guid kTypeLibraryId = Guid::literal("{26bf18d0-b930-44b0-9e85-efe70c902077}");
inline constexpr Guid kClassId = Guid::literal("{26bf18d1-b930-44b0-9e85-efe70c902077}");
inline constexpr Guid kInterfaceId = Guid::literal("{26bf18d2-b930-44b0-9e85-efe70c902077}");

// Dispatch ids of _SPCodeGenerator, in the interface's order.
namespace dispid {
inline constexpr DispId SetDatabase = 1;
inline constexpr DispId GetClassCode = 2;
inline constexpr DispId GetCode = 3;
inline constexpr DispId GetScriptCode = 4;
inline constexpr DispId GetHeader = 5;
}

}
