#pragma once

#include <string_view>

// How a host places the catalog browser control: its ProgID and the class it names.
namespace vyn::vyntree {

inline constexpr std::string_view kProgId = "VynTreeControl.VynTreeView";
// The module's type library and the control's class in it: the ProgID's two parts.
inline constexpr std::string_view kLibraryName = kProgId.substr(0, kProgId.find('.'));
inline constexpr std::string_view kClassName = kProgId.substr(kProgId.find('.') + 1);

}
