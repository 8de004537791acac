/*
 * Maps server type codes to a C++ kind, and each kind to the type that holds it and the Variant
 * call that reads it. The generated code assigns the result of cpp_conversion to a variable of
 * cpp_type, so the two switches must agree for each kind.
 */
#include "DataTypes.h"

#include "tarvex/Types.h"

namespace vyn::codegen {

namespace {

namespace code = tarvex::type_code;

// Codes not listed here become Variant, which is passed through without conversion. The unsigned
// case needs the wider type because 4294967295 exceeds the Int32 maximum of 2147483647.
CppKind kind_of(std::int32_t type_code) noexcept
{
    switch (type_code) {
    case code::varchar2:
    case code::string:
    case code::varchar:
    case code::row_id:
        return CppKind::Text;
    case code::number:
    case code::float_number:
    case code::real:
        return CppKind::Double;
    case code::signed_int:
        return CppKind::Int32;
    // An unsigned 32-bit value does not fit a signed 32-bit one; automation has no unsigned type.
    case code::unsigned_int:
        return CppKind::Int64;
    default:
        return CppKind::Variant;
    }
}

}

DataType data_type(std::int32_t code) noexcept
{
    return { tarvex::type_name(code), kind_of(code) };
}

std::string_view cpp_type(CppKind kind) noexcept
{
    // There is no default label, so a compiler can warn when a new CppKind is not handled here.
    switch (kind) {
    case CppKind::Text:
        return "vyn::String";
    case CppKind::Double:
        return "double";
    case CppKind::Int32:
        return "std::int32_t";
    case CppKind::Int64:
        return "std::int64_t";
    case CppKind::Variant:
        break;
    }
    return "vyn::Variant";
}

std::string_view cpp_conversion(CppKind kind) noexcept
{
    switch (kind) {
    case CppKind::Text:
        return ".to_string()";
    case CppKind::Double:
        return ".to_double()";
    case CppKind::Int32:
        return ".to_int32()";
    case CppKind::Int64:
        return ".to_int64()";
    case CppKind::Variant:
        break;
    }
    return "";
}

}
