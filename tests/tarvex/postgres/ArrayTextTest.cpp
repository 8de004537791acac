#include "ArrayText.h"

#include <gtest/gtest.h>

#include <cctype>

namespace tarvex::postgres {
namespace {

using Elements = std::vector<std::optional<std::string>>;

struct ArrayCase {
    std::string_view name;
    std::string_view text;
    std::optional<Elements> elements;
};

const ArrayCase kArrays[] = {
    { "plain", "{id,name,total}", Elements { "id", "name", "total" } },
    { "empty", "{}", Elements {} },
    { "quoted with delimiters, quotes and backslashes", R"({"a,b","say \"hi\"","c:\\d","{x}"})",
        Elements { "a,b", "say \"hi\"", "c:\\d", "{x}" } },
    { "empty string and NULL", R"({"",NULL,null,"NULL"})", Elements { "", std::nullopt, std::nullopt, "NULL" } },
    { "unnamed among named", R"({"",x,""})", Elements { "", "x", "" } },
    { "modes", "{i,o,b,v,t}", Elements { "i", "o", "b", "v", "t" } },
    { "numbers", "{23,25,1700}", Elements { "23", "25", "1700" } },
    { "a NULL array is an empty text", "", std::nullopt },
    { "no closing brace", "{a,b", std::nullopt },
    { "unclosed quote", R"({"a)", std::nullopt },
    { "backslash at the end", R"({"a\)", std::nullopt },
    { "text after the array", "{a}b", std::nullopt },
    { "empty element", "{a,,b}", std::nullopt },
    { "trailing delimiter", "{a,}", std::nullopt },
    { "two dimensions", "{{1,2},{3,4}}", std::nullopt },
};

class ArrayTextTest : public testing::TestWithParam<ArrayCase> { };

TEST_P(ArrayTextTest, ReadsTheElementsOrRefuses)
{
    EXPECT_EQ(array_elements(GetParam().text), GetParam().elements);
}

std::string case_name(const testing::TestParamInfo<ArrayCase>& tested)
{
    std::string name;
    for (char c : tested.param.name)
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Arrays, ArrayTextTest, testing::ValuesIn(kArrays), case_name);

TEST(VectorText, ReadsAnOidvector)
{
    EXPECT_EQ(vector_numbers("23 25 1700"), (std::vector<unsigned> { 23, 25, 1700 }));
    EXPECT_EQ(vector_numbers("4294967295"), (std::vector<unsigned> { 4294967295U }));
    EXPECT_TRUE(vector_numbers("").empty());
}

}
}
