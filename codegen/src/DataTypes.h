#pragma once

#include <cstdint>
#include <string_view>

namespace vyn::codegen {

// How a value of an argument is held in C++.
enum class CppKind : std::uint8_t { Text, Double, Int32, Int64, Variant };

struct DataType {
    std::string_view name;
    CppKind kind = CppKind::Variant;
};

// The type name and C++ kind of a server type code; an unknown code has an empty name and is
// held as a vyn::Variant.
DataType data_type(std::int32_t code) noexcept;

std::string_view cpp_type(CppKind kind) noexcept;
// The Variant member call that reads a value of the kind back (".to_double()"); empty for Variant.
std::string_view cpp_conversion(CppKind kind) noexcept;

}
