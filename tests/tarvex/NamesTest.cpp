// How names fold and compare: the keys the dictionary looks names up by and the order it sorts
// them in, on names the sample does not hold.
#include "tarvex/engine/Names.h"

#include <gtest/gtest.h>

namespace tarvex::engine {
namespace {

struct FoldCase {
    const char* name;
    const char* folded;
    const char* key;
};

TEST(Names, FoldToUpperCaseAndKeyByCaseFolding)
{
    const FoldCase cases[] = {
        { "scott", "SCOTT", "scott" },
        { "zoo_z$1", "ZOO_Z$1", "zoo_z$1" },
        { "ZOO", "ZOO", "zoo" },
        { "straße", "STRASSE", "strasse" },
        { "STRASSE", "STRASSE", "strasse" },
        // The root locale's rules, not Turkish ones: dotless ı upper-cases to I, dotted i to I.
        { "ı", "I", "i" },
        { "i", "I", "i" },
        { "İ", "İ", "i̇" },
        { "café", "CAFÉ", "café" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fold_name(c.name), c.folded) << c.name;
        EXPECT_EQ(name_key(c.name), c.key) << c.name;
    }
    EXPECT_EQ(name_key("\xff\xfe"), "\xff\xfe") << "text that is not UTF-8 is its own key";
}

struct CompareCase {
    const char* a;
    const char* b;
    int sign;
};

TEST(Names, CompareByTheirKeysInNocaseOrder)
{
    const CompareCase cases[] = {
        { "SCOTT", "SCOTT2", -1 },
        { "SCOTT2", "SCOTT", 1 },
        { "scott", "SCOTT", 0 },
        { "zoo", "ZOO", 0 },
        { "Z", "a", 1 },
        { "a", "Z", -1 },
        // NOCASE compares lower-case forms: '_' (0x5f) is below 'a', though above 'A'.
        { "_X", "AX", -1 },
        { "[", "a", -1 },
        { "straße", "STRASSE", 0 },
        { "ı", "I", 0 },
        { "İ", "I", 1 },
        { "café", "CAFÉ", 0 },
        { "café", "cafe", 1 },
        { "", "A", -1 },
    };
    auto sign = [](int value) { return (value > 0) - (value < 0); };
    for (const auto& c : cases) {
        EXPECT_EQ(sign(compare_names(c.a, c.b)), c.sign) << c.a << " vs " << c.b;
        EXPECT_EQ(sign(compare_names(c.b, c.a)), -c.sign) << c.b << " vs " << c.a;
    }
}

}
}
