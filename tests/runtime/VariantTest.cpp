#include "vyn/runtime/Variant.h"
#include "vyn/runtime/Dispatch.h"
#include "vyn/runtime/Error.h"

#include <cmath>
#include <gtest/gtest.h>

namespace vyn {
namespace {

// An error of 0 means that the conversion must succeed; otherwise expected is ignored and the rows
// leave it empty.
struct ConversionCase {
    const char* name;
    Variant value;
    VarType target;
    Variant expected;
    std::int32_t error = 0;
};

// GoogleTest finds this through the argument's namespace and prints the row's name in a failure
// instead of the raw bytes of the struct.
void PrintTo(const ConversionCase& c, std::ostream* os)
{
    *os << c.name;
}

class VariantConversion : public testing::TestWithParam<ConversionCase> { };

TEST_P(VariantConversion, ConvertsOrRaises)
{
    const auto& c = GetParam();
    if (c.error != 0) {
        // A conversion that returns normally reaches FAIL, so a missing error cannot pass
        // unnoticed.
        try {
            (void)c.value.converted_to(c.target);
            FAIL() << "expected error " << c.error;
        } catch (const Error& error) {
            EXPECT_EQ(error.number(), c.error);
        }
        return;
    }
    // Equality includes the type, so this also proves that the result has the target type and not
    // just the right number.
    EXPECT_EQ(c.value.converted_to(c.target), c.expected);
}

// Limits are tested on both sides: 32767 fits Int16 and 32768 overflows. Halves go to the even
// neighbour, so 2.5 gives 2 and 3.5 gives 4. Text may have spaces around it and one sign, but not
// two. Empty converts to 0 or to empty text, while null raises an error. The row names become test
// names, so they must be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, VariantConversion,
    testing::Values(ConversionCase { "int32_to_int16", Variant(std::int32_t { 32767 }), VarType::Int16,
                        Variant(std::int16_t { 32767 }) },
        ConversionCase { "int16_overflow", Variant(std::int32_t { 32768 }), VarType::Int16, {}, errc::overflow },
        ConversionCase {
            "int16_negative_edge", Variant(std::int64_t { -32768 }), VarType::Int16, Variant(std::int16_t { -32768 }) },
        ConversionCase { "int32_overflow", Variant(std::int64_t { 1LL << 31 }), VarType::Int32, {}, errc::overflow },
        ConversionCase { "half_rounds_to_even", Variant(2.5), VarType::Int16, Variant(std::int16_t { 2 }) },
        ConversionCase { "half_rounds_up_to_even", Variant(3.5), VarType::Int32, Variant(std::int32_t { 4 }) },
        ConversionCase { "nan_overflows", Variant(std::nan("")), VarType::Int32, {}, errc::overflow },
        ConversionCase { "true_is_minus_one", Variant::boolean(true), VarType::Int16, Variant(std::int16_t { -1 }) },
        ConversionCase { "numeric_text", Variant(u" 42 "), VarType::Int32, Variant(std::int32_t { 42 }) },
        ConversionCase { "word_is_mismatch", Variant(u"forty"), VarType::Int32, {}, errc::type_mismatch },
        ConversionCase { "plus_sign_text", Variant(u"+5"), VarType::Int32, Variant(std::int32_t { 5 }) },
        ConversionCase { "minus_sign_text", Variant(u"-5"), VarType::Int16, Variant(std::int16_t { -5 }) },
        ConversionCase { "two_signs_are_mismatch", Variant(u"+-5"), VarType::Int32, {}, errc::type_mismatch },
        ConversionCase { "null_is_invalid_use", Variant::null(), VarType::Text, {}, errc::invalid_use_of_null },
        ConversionCase { "empty_is_zero", Variant(), VarType::Int32, Variant(std::int32_t { 0 }) },
        ConversionCase { "empty_is_empty_text", Variant(), VarType::Text, Variant(u"") },
        ConversionCase { "int_to_text", Variant(std::int32_t { -7 }), VarType::Text, Variant(u"-7") },
        ConversionCase { "double_to_text", Variant(1.5), VarType::Text, Variant(u"1.5") },
        ConversionCase { "single_to_text_has_seven_digits", Variant(1.234567f), VarType::Text, Variant(u"1.234567") },
        ConversionCase { "bool_to_text", Variant::boolean(false), VarType::Text, Variant(u"False") },
        ConversionCase { "text_true", Variant(u"true"), VarType::Bool, Variant::boolean(true) },
        ConversionCase { "zero_is_false", Variant(0.0), VarType::Bool, Variant::boolean(false) },
        ConversionCase { "text_is_no_object", Variant(u"x"), VarType::Object, {}, errc::type_mismatch },
        ConversionCase { "nothing_stays_object", Variant::nothing(), VarType::Object, Variant::nothing() }),
    [](const testing::TestParamInfo<ConversionCase>& test) { return std::string(test.param.name); });

TEST(Variant, EqualityNeedsSameType)
{
    EXPECT_EQ(Variant(std::int16_t { 1 }), Variant(std::int16_t { 1 }));
    EXPECT_FALSE(Variant(std::int16_t { 1 }) == Variant(std::int32_t { 1 }));
    // Empty and null are distinct values, in line with their different conversions above.
    EXPECT_FALSE(Variant() == Variant::null());
    // Nothing is an object value that holds no object, which an empty Variant is not.
    EXPECT_TRUE(Variant::nothing().is_nothing());
    EXPECT_FALSE(Variant().is_nothing());
}

TEST(Variant, ATextFilledInPlaceKeepsItsBufferAndAnyOtherValueBecomesText)
{
    Variant text(String(u"a text longer than a short string's own room"));
    const auto* buffer = text.string().data();
    auto& filled = text.emplace_string();
    EXPECT_TRUE(filled.empty());
    filled += u"shorter";
    EXPECT_EQ(text, Variant(u"shorter"));
    EXPECT_EQ(text.string().data(), buffer);
    for (auto other : { Variant(), Variant::null(), Variant(std::int32_t { 5 }), Variant::boolean(true) }) {
        other.emplace_string() += u"x";
        EXPECT_EQ(other, Variant(u"x"));
    }
}

}
}
