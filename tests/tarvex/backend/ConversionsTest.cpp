#include "tarvex/backend/Conversions.h"
#include "tarvex/backend/Secret.h"

#include <gtest/gtest.h>

#include <limits>

namespace tarvex::backend {
namespace {

TEST(Conversions, IntegersAreInt32WhereTheyFit)
{
    EXPECT_EQ(integer_value(std::numeric_limits<std::int32_t>::max()).type(), vyn::VarType::Int32);
    EXPECT_EQ(integer_value(std::numeric_limits<std::int32_t>::min()).type(), vyn::VarType::Int32);
    EXPECT_EQ(integer_value(std::int64_t { std::numeric_limits<std::int32_t>::max() } + 1).type(), vyn::VarType::Int64);
}

TEST(Conversions, ANumberIsTheWholeText)
{
    EXPECT_EQ(parsed<std::int64_t>("-42"), -42);
    EXPECT_EQ(parsed<std::int64_t>("42 "), std::nullopt);
    EXPECT_EQ(parsed<std::int64_t>("4.5"), std::nullopt);
    EXPECT_EQ(parsed<std::int64_t>(""), std::nullopt);
    EXPECT_EQ(parsed<double>("4.5"), 4.5);
}

TEST(Conversions, BindValuesAsTextAndAsTheCallerGaveThem)
{
    struct Case {
        BindValue bind;
        std::optional<std::string> text;
        vyn::VarType type;
    };
    for (const auto& [bind, text, type] : std::vector<Case> {
             { std::monostate {}, std::nullopt, vyn::VarType::Null },
             { NoValue {}, std::nullopt, vyn::VarType::Empty },
             { true, "1", vyn::VarType::Bool },
             { false, "0", vyn::VarType::Bool },
             { std::int32_t { -7 }, "-7", vyn::VarType::Int32 },
             { std::int64_t { 1 } << 40, "1099511627776", vyn::VarType::Int64 },
             { 2.5, "2.5", vyn::VarType::Float64 },
             { std::string("O'HARA"), "O'HARA", vyn::VarType::Text },
             { std::u16string(u"\u00e9t\u00e9"), "\xc3\xa9t\xc3\xa9", vyn::VarType::Text },
         }) {
        EXPECT_EQ(text_of(bind), text);
        EXPECT_EQ(bound_value(bind).type(), type);
    }
    EXPECT_EQ(bound_value(std::string("O'HARA")).string(), u"O'HARA");
}

TEST(Secret, AWipedTextIsEmptyWhicheverWayItsScopeEnds)
{
    std::string password = "tiger";
    try {
        WipedOnExit wiped(password);
        throw std::runtime_error("login refused");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(password.empty());
}

}
}
