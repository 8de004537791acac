#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

// The DataType codes and IO modes an argument description reports, with the names every client
// shows for them.
namespace tarvex {

namespace type_code {
inline constexpr std::int32_t varchar2 = 1;
inline constexpr std::int32_t number = 2;
inline constexpr std::int32_t signed_int = 3;
inline constexpr std::int32_t float_number = 4;
inline constexpr std::int32_t string = 5;
inline constexpr std::int32_t varchar = 9;
inline constexpr std::int32_t real = 21;
inline constexpr std::int32_t unsigned_int = 68;
inline constexpr std::int32_t row_id = 104;
inline constexpr std::int32_t varray = 247;
// An argument whose type has none of the codes.
inline constexpr std::int32_t unknown = 0;
}

struct TypeName {
    std::int32_t code;
    std::string_view name;
};

inline constexpr std::array<TypeName, 10> kTypeNames { {
    { type_code::varchar2, "Varchar2" },
    { type_code::number, "Number" },
    { type_code::signed_int, "Signed Int" },
    { type_code::float_number, "Float" },
    { type_code::string, "String" },
    { type_code::varchar, "Varchar" },
    { type_code::real, "Real" },
    { type_code::unsigned_int, "Unsigned Int" },
    { type_code::row_id, "Row ID" },
    { type_code::varray, "Varray" },
} };

// The shown name of a type code; empty for a code outside the ten.
constexpr std::string_view type_name(std::int32_t code) noexcept
{
    for (const auto& entry : kTypeNames) {
        if (entry.code == code)
            return entry.name;
    }
    return {};
}

enum class ArgumentMode : std::uint8_t { In, Out, InOut };

// "in", "out" or "in/out", as descriptions report a mode.
constexpr std::string_view mode_text(ArgumentMode mode) noexcept
{
    switch (mode) {
    case ArgumentMode::Out:
        return "out";
    case ArgumentMode::InOut:
        return "in/out";
    case ArgumentMode::In:
        break;
    }
    return "in";
}

// The mode a description's text reports; nullopt for a text that is none of the three.
template<class Char>
constexpr std::optional<ArgumentMode> mode_of(std::basic_string_view<Char> text) noexcept
{
    for (auto mode : { ArgumentMode::In, ArgumentMode::Out, ArgumentMode::InOut }) {
        auto expected = mode_text(mode);
        if (text.size() == expected.size() && std::equal(expected.begin(), expected.end(), text.begin()))
            return mode;
    }
    return std::nullopt;
}

}
