#include "DataTypes.h"

namespace vyn::codegen {

DataType data_type(std::int32_t code) noexcept
{
    switch (code) {
    case 1:
        return { "Varchar2", CppKind::Text };
    case 2:
        return { "Number", CppKind::Double };
    case 3:
        return { "Signed Int", CppKind::Int32 };
    case 4:
        return { "Float", CppKind::Double };
    case 5:
        return { "String", CppKind::Text };
    case 9:
        return { "Varchar", CppKind::Text };
    case 21:
        return { "Real", CppKind::Double };
    // An unsigned 32-bit value does not fit a signed 32-bit one; automation has no unsigned type.
    case 68:
        return { "Unsigned Int", CppKind::Int64 };
    case 104:
        return { "Row ID", CppKind::Text };
    case 247:
        return { "Varray", CppKind::Variant };
    default:
        return { "", CppKind::Variant };
    }
}

std::string_view cpp_type(CppKind kind) noexcept
{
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
