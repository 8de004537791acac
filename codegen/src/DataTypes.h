#pragma once

#include "vyn/runtime/String.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace vyn::codegen {

// How a value of an argument or a result is held in C++.
enum class CppKind : std::uint8_t { Text, Double, Int32, Int64, Bool, Variant };

struct DataType {
    // The type code's shown name, or where the code has none the server's name of the type.
    std::string name;
    CppKind kind = CppKind::Variant;
};

// The shown name and C++ kind of a server type code and the declared type's name. The name
// refines what no code tells apart (a boolean, a bigint among Numbers); anything else unknown
// is held as a vyn::Variant.
DataType data_type(std::int32_t code, StringView type_name);

std::string_view cpp_type(CppKind kind) noexcept;
// The Variant member call that reads a value of the kind back (".to_double()"); empty for Variant.
std::string_view cpp_conversion(CppKind kind) noexcept;
// The expression that makes a vyn::Variant of `value`, a C++ expression of the kind.
std::string cpp_variant_of(CppKind kind, std::string_view value);

}
