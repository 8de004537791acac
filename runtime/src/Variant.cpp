#include "vyn/runtime/Variant.h"

#include "vyn/runtime/Dispatch.h"
#include "vyn/runtime/Error.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace vyn {

// These names are also the type words of the form file format: FormFile.cpp writes them and
// matches them on reading, so changing one changes the format.
std::string_view type_name(VarType type) noexcept
{
    switch (type) {
    case VarType::Empty:
        return "Empty";
    case VarType::Null:
        return "Null";
    case VarType::Int16:
        return "Integer";
    case VarType::Int32:
        return "Long";
    case VarType::Int64:
        return "LongLong";
    case VarType::Float32:
        return "Single";
    case VarType::Float64:
        return "Double";
    case VarType::Bool:
        return "Boolean";
    case VarType::Text:
        return "String";
    case VarType::Object:
        return "Object";
    }
    return "Unknown";
}

Variant::Variant(Ref<Dispatch> object)
    : m_value(std::move(object))
{
}

Dispatch* Variant::object() const
{
    // The value is stored as Ref<Unknown> but built from a Ref<Dispatch>, and the unchecked
    // downcast relies on that. std::get throws if the variant holds something other than an
    // object.
    return static_cast<Dispatch*>(std::get<Ref<Unknown>>(m_value).get());
}

String& Variant::emplace_string()
{
    if (auto* text = std::get_if<String>(&m_value)) {
        text->clear();
        return *text;
    }
    return m_value.emplace<String>();
}

Variant Variant::nothing()
{
    // An object variant whose reference is null; is_nothing looks for exactly this state.
    return Variant(Ref<Dispatch>());
}

bool Variant::is_nothing() const noexcept
{
    const auto* object = std::get_if<Ref<Unknown>>(&m_value);
    return object && !*object;
}

namespace {

// The value of an object's default member, which is what an object stands for in a scalar.
Variant default_value(Dispatch* object)
{
    // Nothing has no default member to read, so it fails here before the call through the pointer.
    if (!object)
        throw Error(errc::object_not_set);
    return object->invoke(kDispIdValue, InvokeKind::PropertyGet, {});
}

std::optional<double> parse_number(StringView text)
{
    std::string narrow;
    for (char16_t c : text) {
        // Refusing anything beyond ASCII keeps the narrowing cast below lossless.
        if (c > 0x7F)
            return std::nullopt;
        narrow.push_back(static_cast<char>(c));
    }
    auto first = narrow.find_first_not_of(" \t");
    auto last = narrow.find_last_not_of(" \t");
    // Blank text is no number, so to_number raises a type mismatch for it, while an Empty variant
    // gives 0.
    if (first == std::string::npos)
        return std::nullopt;
    const char* begin = narrow.data() + first;
    const char* end = narrow.data() + last + 1;
    // A plus sign may stand where from_chars takes only a minus, but not before one.
    if (*begin == '+' && begin + 1 != end && begin[1] != '-')
        ++begin;
    double value = 0;
    // The whole trimmed range must be consumed, so "12 abc" is refused. from_chars also reads
    // "inf" and "nan"; the range check in to_number stops those.
    auto [stop, error] = std::from_chars(begin, end, value);
    if (error != std::errc() || stop != end)
        return std::nullopt;
    return value;
}

}

// Both limits are inclusive. Int16, Int32 and Boolean return ahead of the range check, so a caller
// with a narrower range must check again: 70000 held as Int32 passes through here for to_int16 and
// is refused in to_integer.
double Variant::to_number(double low, double high) const
{
    double value = 0;
    switch (type()) {
    case VarType::Empty:
        return 0;
    case VarType::Null:
        throw Error(errc::invalid_use_of_null);
    case VarType::Int16:
        return std::get<std::int16_t>(m_value);
    case VarType::Int32:
        return std::get<std::int32_t>(m_value);
    case VarType::Int64:
        value = static_cast<double>(std::get<std::int64_t>(m_value));
        break;
    case VarType::Float32:
        value = std::get<float>(m_value);
        break;
    case VarType::Float64:
        value = std::get<double>(m_value);
        break;
    case VarType::Bool:
        return std::get<BoolValue>(m_value).value ? kTrue : kFalse;
    case VarType::Text: {
        auto parsed = parse_number(string());
        if (!parsed)
            throw Error(errc::type_mismatch);
        value = *parsed;
        break;
    }
    case VarType::Object:
        return default_value(object()).to_number(low, high);
    }
    // NaN compares false with both limits, so it needs a test of its own.
    if (std::isnan(value) || value < low || value > high)
        throw Error(errc::overflow);
    return value;
}

namespace {

// Conversion to an integer rounds half to even, as automation conversions do.
template<class Integer>
Integer to_integer(double value)
{
    // With the default rounding mode, 2.5 gives 2 and 3.5 gives 4.
    double rounded = std::nearbyint(value);
    // The upper bound is the negated minimum, exclusive, because the largest 64-bit integer has no
    // exact double: it would round up to 2^63 and let that value reach the cast. For Int16 the
    // bound is 32768, so 32767 still passes.
    if (rounded < static_cast<double>(std::numeric_limits<Integer>::min())
        || rounded >= -static_cast<double>(std::numeric_limits<Integer>::min()))
        throw Error(errc::overflow);
    return static_cast<Integer>(rounded);
}

}

std::int16_t Variant::to_int16() const
{
    if (const auto* value = std::get_if<std::int16_t>(&m_value))
        return *value;
    // The limits reach half a unit past the range so that rounding decides: -32768.5 rounds to
    // -32768 and is kept, 32767.5 rounds to 32768 and to_integer refuses it.
    return to_integer<std::int16_t>(to_number(-32768.5, 32767.5));
}

std::int32_t Variant::to_int32() const
{
    if (const auto* value = std::get_if<std::int32_t>(&m_value))
        return *value;
    if (const auto* value = std::get_if<std::int16_t>(&m_value))
        return *value;
    return to_integer<std::int32_t>(to_number(-2147483648.5, 2147483647.5));
}

std::int64_t Variant::to_int64() const
{
    // Integers are returned directly, because a double has 53 bits of precision and would lose low
    // digits of large Int64 values.
    if (const auto* value = std::get_if<std::int64_t>(&m_value))
        return *value;
    if (const auto* value = std::get_if<std::int32_t>(&m_value))
        return *value;
    if (const auto* value = std::get_if<std::int16_t>(&m_value))
        return *value;
    // These limits lie slightly outside the 64-bit range; to_integer draws the exact line.
    return to_integer<std::int64_t>(to_number(-9.3e18, 9.3e18));
}

float Variant::to_float() const
{
    constexpr double limit = std::numeric_limits<float>::max();
    return static_cast<float>(to_number(-limit, limit));
}

double Variant::to_double() const
{
    constexpr double limit = std::numeric_limits<double>::max();
    // Finite limits make infinity an overflow, which FormWriter::scalar_text relies on.
    return to_number(-limit, limit);
}

bool Variant::to_bool() const
{
    if (const auto* value = std::get_if<BoolValue>(&m_value))
        return value->value;
    // The two words are tried first and other text is read as a number: "0" is false, "2" is true,
    // and "yes" raises a type mismatch.
    if (const auto* text = std::get_if<String>(&m_value)) {
        if (names_equal(*text, "True"))
            return true;
        if (names_equal(*text, "False"))
            return false;
    }
    constexpr double limit = std::numeric_limits<double>::max();
    return to_number(-limit, limit) != 0;
}

namespace {

String format_number(const char* format, double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return ascii(buffer);
}

}

String Variant::to_string() const
{
    switch (type()) {
    case VarType::Empty:
        return {};
    case VarType::Null:
        throw Error(errc::invalid_use_of_null);
    case VarType::Int16:
        return ascii(std::to_string(std::get<std::int16_t>(m_value)));
    case VarType::Int32:
        return ascii(std::to_string(std::get<std::int32_t>(m_value)));
    case VarType::Int64:
        return ascii(std::to_string(std::get<std::int64_t>(m_value)));
    case VarType::Float32:
        // Seven digits for a float and fifteen for a double hide binary noise: 0.1 + 0.2 prints as
        // 0.3.
        return format_number("%.7g", std::get<float>(m_value));
    case VarType::Float64:
        return format_number("%.15g", std::get<double>(m_value));
    case VarType::Bool:
        return std::get<BoolValue>(m_value).value ? u"True" : u"False";
    case VarType::Text:
        return string();
    case VarType::Object:
        return default_value(object()).to_string();
    }
    throw Error(errc::type_mismatch);
}

Ref<Dispatch> Variant::to_object() const
{
    if (is_object())
        return Ref<Dispatch>(object());
    throw Error(errc::type_mismatch);
}

Variant Variant::converted_to(VarType target) const
{
    // A value already of the target type is copied unchecked, so an infinite Double converts to
    // Double without the overflow that to_double raises.
    if (type() == target)
        return *this;
    switch (target) {
    case VarType::Empty:
        return {};
    case VarType::Null:
        return null();
    case VarType::Int16:
        return Variant(to_int16());
    case VarType::Int32:
        return Variant(to_int32());
    case VarType::Int64:
        return Variant(to_int64());
    case VarType::Float32:
        return Variant(to_float());
    case VarType::Float64:
        return Variant(to_double());
    case VarType::Bool:
        return boolean(to_bool());
    case VarType::Text:
        return Variant(to_string());
    case VarType::Object:
        return Variant(to_object());
    }
    throw Error(errc::type_mismatch);
}

bool operator==(const Variant& a, const Variant& b)
{
    // The held types must match as well as the values: Int16 1 and Int32 1 are not equal.
    return a.m_value == b.m_value;
}

}
