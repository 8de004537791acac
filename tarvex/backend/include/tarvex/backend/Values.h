#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace tarvex::backend {

// No value given (an automation Empty): bound as NULL, except that a CALL on a server leaves out an
// argument that has a default for it.
struct NoValue {
    friend bool operator==(NoValue, NoValue) noexcept { return true; }
};

// A value bound to a placeholder: NULL, no value, an integer (32 or 64 bits, as the caller gave
// it), a real, a Boolean, UTF-8 or UTF-16 text.
using BindValue
    = std::variant<std::monostate, NoValue, std::int32_t, std::int64_t, double, bool, std::string, std::u16string>;

}
