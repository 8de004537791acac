#include "DataTypes.h"

#include "tarvex/Types.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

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

bool same_ascii_name(StringView name, std::string_view expected) noexcept
{
    auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; };
    return name.size() == expected.size()
        && std::equal(name.begin(), name.end(), expected.begin(),
            [&](char16_t a, char b) { return lower(a) == static_cast<char16_t>(b); });
}

struct NamedKind {
    std::string_view name;
    CppKind kind;
};

// Declared types that the type codes do not tell apart, as either backend spells them.
constexpr std::array<NamedKind, 4> kNamedKinds { {
    { "boolean", CppKind::Bool },
    { "bool", CppKind::Bool },
    { "bigint", CppKind::Int64 },
    { "int8", CppKind::Int64 },
} };

}

DataType data_type(std::int32_t code, StringView type_name)
{
    auto kind = kind_of(code);
    if (kind == CppKind::Variant || code == code::number) {
        auto named
            = std::ranges::find_if(kNamedKinds, [&](const NamedKind& k) { return same_ascii_name(type_name, k.name); });
        if (named != kNamedKinds.end())
            kind = named->kind;
    }
    auto name = tarvex::type_name(code);
    return { name.empty() ? to_utf8(type_name) : std::string(name), kind };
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
    case CppKind::Bool:
        return "bool";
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
    case CppKind::Bool:
        return ".to_bool()";
    case CppKind::Variant:
        break;
    }
    return "";
}

std::string cpp_variant_of(CppKind kind, std::string_view value)
{
    // vyn::Variant takes a bool only through Variant::boolean.
    if (kind == CppKind::Bool)
        return fmt::format("vyn::Variant::boolean({})", value);
    return fmt::format("vyn::Variant({})", value);
}

}
