/*
 * Turns the braced text form of an identifier into sixteen bytes, at run time through parse or at
 * compile time through literal, which calls it. Bytes keep the order in which their digits are
 * written, with no swapping within the leading groups, so equality is a plain comparison of the
 * arrays.
 */
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vyn {

// A 128-bit identifier for classes, interfaces and type libraries, written
// "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}".
struct Guid {
    std::array<std::uint8_t, 16> bytes {};

    // Parses the braced form at compile time; an ill-formed literal fails to compile.
    static consteval Guid literal(std::string_view text)
    {
        auto parsed = parse(text);
        // A throw cannot be part of a constant expression, so reaching it stops the build.
        if (!parsed)
            throw "ill-formed GUID literal";
        return *parsed;
    }
    static constexpr std::optional<Guid> parse(std::string_view text);

    std::string to_string() const;
    friend constexpr bool operator==(const Guid&, const Guid&) = default;
};

constexpr std::optional<Guid> Guid::parse(std::string_view text)
{
    constexpr std::string_view layout = "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}";
    // Equal lengths keep text[i] in range throughout the loop below.
    if (text.size() != layout.size())
        return std::nullopt;
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    Guid guid;
    std::size_t nibble = 0;
    for (std::size_t i = 0; i < layout.size(); ++i) {
        if (layout[i] != 'x') {
            if (text[i] != layout[i])
                return std::nullopt;
            continue;
        }
        int value = hex(text[i]);
        if (value < 0)
            return std::nullopt;
        auto& byte = guid.bytes[nibble / 2];
        // The first digit of a pair sets the high half and the second joins it: "4f" stores 0x40,
        // then 0x4f.
        byte = static_cast<std::uint8_t>(nibble % 2 == 0 ? value << 4 : byte | value);
        ++nibble;
    }
    return guid;
}

}
