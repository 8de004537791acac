/*
 * Checks how arbitrary catalog names become identifiers usable in both generated languages, first
 * one name at a time, then within a scope that keeps names apart.
 */
#include "vyn/codegen/Identifiers.h"

#include <gtest/gtest.h>

namespace vyn::codegen {
namespace {

// Reserved words are matched by case, so "class" gets a prefix and "CLASS" does not. Runs of
// unusable characters and underscores shrink to one.
TEST(SafeIdentifier, MakesAnIdentifierOfBothLanguages)
{
    const std::pair<String, std::string> cases[] = {
        { u"EMP_ID", "EMP_ID" },
        { u"EMP ID", "EMP_ID" },
        { u"O'NEIL", "O_NEIL" },
        { u"a\"b", "a_b" },
        { u"1ST", "v_1ST" },
        { u"class", "v_class" },
        { u"end", "v_end" },
        { u"CLASS", "CLASS" },
        { u"NULL", "v_NULL" },
        { u"_X", "v_X" },
        { u"A  B", "A_B" },
        { u"A__B", "A_B" },
        { u"", "v_" },
        { u"GR\u00d6SSE", "GR_SSE" },
        // One underscore for a code point outside the BMP, not one per surrogate.
        { u"X\U0001F600Y", "X_Y" },
    };
    for (const auto& [name, identifier] : cases)
        EXPECT_EQ(safe_identifier(name), identifier) << to_utf8(name);
}

TEST(IdentifierScope, KeepsDistinctNamesDistinct)
{
    IdentifierScope scope { "values" };
    EXPECT_EQ(scope.add(u"EMP ID"), "EMP_ID");
    EXPECT_EQ(scope.add(u"EMP_ID"), "EMP_ID_2");
    EXPECT_EQ(scope.add(u"EMP-ID"), "EMP_ID_3");
    // EMP_ID_2 was already handed out for the second name, so this one gets a further suffix.
    EXPECT_EQ(scope.add(u"EMP_ID_2"), "EMP_ID_2_2");
    EXPECT_EQ(scope.add(u"values"), "values_2");
}

}
}
