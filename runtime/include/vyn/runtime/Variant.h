#pragma once

#include "vyn/runtime/String.h"
#include "vyn/runtime/Unknown.h"

#include <cstdint>
#include <variant>

namespace vyn {

class Dispatch;

// The automation types a Variant can hold. Object with no object is "none" (Nothing).
enum class VarType : std::uint8_t { Empty, Null, Int16, Int32, Int64, Float32, Float64, Bool, Text, Object };

std::string_view type_name(VarType type) noexcept;

// Automation Booleans are -1 (true) and 0 (false).
inline constexpr std::int16_t kTrue = -1;
inline constexpr std::int16_t kFalse = 0;

// An automation value. Conversions raise Error 13 (type mismatch), 6 (overflow) or 94 (Null).
class Variant {
public:
    Variant() noexcept = default;
    explicit Variant(std::int16_t value)
        : m_value(value)
    {
    }
    explicit Variant(std::int32_t value)
        : m_value(value)
    {
    }
    explicit Variant(std::int64_t value)
        : m_value(value)
    {
    }
    explicit Variant(float value)
        : m_value(value)
    {
    }
    explicit Variant(double value)
        : m_value(value)
    {
    }
    explicit Variant(String value)
        : m_value(std::move(value))
    {
    }
    explicit Variant(const char16_t* value)
        : m_value(String(value))
    {
    }
    explicit Variant(Ref<Dispatch> object);
    explicit Variant(bool) = delete;

    static Variant boolean(bool value) { return Variant(BoolValue { value }); }
    static Variant null() { return Variant(NullValue {}); }
    static Variant nothing();

    VarType type() const noexcept { return static_cast<VarType>(m_value.index()); }
    bool is_empty() const noexcept { return type() == VarType::Empty; }
    bool is_null() const noexcept { return type() == VarType::Null; }
    bool is_object() const noexcept { return type() == VarType::Object; }
    // An object reference that refers to no object.
    bool is_nothing() const noexcept;

    std::int16_t to_int16() const;
    std::int32_t to_int32() const;
    std::int64_t to_int64() const;
    float to_float() const;
    double to_double() const;
    bool to_bool() const;
    String to_string() const;
    // The object of an Object value (none allowed); anything else raises 13.
    Ref<Dispatch> to_object() const;
    // This value converted to the given type, as dispatch converts arguments.
    Variant converted_to(VarType type) const;

    // Direct access for callers that checked type(); no conversion.
    const String& string() const { return std::get<String>(m_value); }
    // Makes this value an empty Text and gives its string to fill in place. A Text value keeps
    // its buffer, so that a value written again and again allocates only when it grows.
    String& emplace_string();
    Dispatch* object() const;

    // Same type and same value (objects by identity).
    friend bool operator==(const Variant& a, const Variant& b);

private:
    struct NullValue {
        friend bool operator==(NullValue, NullValue) = default;
    };
    struct BoolValue {
        bool value;
        friend bool operator==(BoolValue, BoolValue) = default;
    };
    explicit Variant(NullValue value)
        : m_value(value)
    {
    }
    explicit Variant(BoolValue value)
        : m_value(value)
    {
    }

    double to_number(double low, double high) const;

    std::variant<std::monostate, NullValue, std::int16_t, std::int32_t, std::int64_t, float, double, BoolValue, String,
        Ref<Unknown>>
        m_value; // an object value always holds a Dispatch
};

}
