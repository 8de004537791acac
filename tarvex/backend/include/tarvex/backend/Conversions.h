#pragma once

// Conversions between bind values, texts and automation values that every backend reading its
// values as text makes alike.

#include "tarvex/backend/Values.h"
#include "vyn/runtime/String.h"
#include "vyn/runtime/Variant.h"

#include <fmt/format.h>

#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace tarvex::backend {

// An integer as Int32 where it fits, else Int64.
inline vyn::Variant integer_value(std::int64_t value)
{
    if (value >= std::numeric_limits<std::int32_t>::min() && value <= std::numeric_limits<std::int32_t>::max())
        return vyn::Variant(static_cast<std::int32_t>(value));
    return vyn::Variant(value);
}

// The number a whole text spells; nullopt where any of it is not the number.
template<class Number>
std::optional<Number> parsed(std::string_view text)
{
    Number number {};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return number;
}

// A bind value as the caller gave it.
inline vyn::Variant bound_value(const BindValue& bind)
{
    return std::visit(
        [](const auto& value) -> vyn::Variant {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                return vyn::Variant::null();
            else if constexpr (std::is_same_v<T, NoValue>)
                return vyn::Variant();
            else if constexpr (std::is_same_v<T, bool>)
                return vyn::Variant::boolean(value);
            else if constexpr (std::is_same_v<T, std::string>)
                return vyn::Variant(vyn::from_utf8(value));
            else
                return vyn::Variant(value);
        },
        bind);
}

// A bind value as parameter text; nullopt for NULL and no value. A Boolean is "1" or "0": what
// boolean, integer and text parameters all take, where "t" or "true" would be refused by an
// integer one.
inline std::optional<std::string> text_of(const BindValue& bind)
{
    return std::visit(
        [](const auto& value) -> std::optional<std::string> {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, std::monostate> || std::is_same_v<T, NoValue>)
                return std::nullopt;
            else if constexpr (std::is_same_v<T, bool>)
                return value ? "1" : "0";
            else if constexpr (std::is_integral_v<T>)
                return std::to_string(value);
            else if constexpr (std::is_same_v<T, double>)
                return fmt::format("{}", value);
            else if constexpr (std::is_same_v<T, std::string>)
                return value;
            else
                return vyn::to_utf8(value);
        },
        bind);
}

}
