#include "vyn/runtime/String.h"
#include "vyn/runtime/Error.h"

#include <gtest/gtest.h>

namespace vyn {
namespace {

TEST(String, Utf8RoundTripKeepsEveryPlane)
{
    // The four characters take 1, 2, 3 and 4 bytes in UTF-8, so each encoded length is covered.
    std::string text = "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"; // A é € 😀
    String wide = from_utf8(text);
    ASSERT_EQ(wide.size(), 5u); // the emoji is a surrogate pair
    // U+1F600 less 0x10000 is 0xF600; its upper ten bits are 0x3D, and added to 0xD800 they give
    // 0xD83D.
    EXPECT_EQ(wide[3], 0xD83D);
    EXPECT_EQ(to_utf8(wide), text);
}

TEST(String, Utf8WithAndWithoutAnAsciiPartConverts)
{
    struct Case {
        std::string utf8;
        String utf16;
    };
    for (const auto& [utf8, utf16] : std::initializer_list<Case> { { "", u"" }, { "row 1000000", u"row 1000000" },
             { "\xC3\xA9t\xC3\xA9", u"\u00E9t\u00E9" },
             { "a longer ASCII part, then \xE2\x82\xAC", u"a longer ASCII part, then \u20AC" },
             { "ends in a pair \xF0\x9F\x98\x80", u"ends in a pair \U0001F600" },
             { "tab\tand\x7F", u"tab\tand\u007F" } }) {
        EXPECT_EQ(from_utf8(utf8), utf16) << utf8;
        EXPECT_EQ(to_utf8(utf16), utf8);
    }
}

TEST(String, Utf8IsAppendedAfterWhatATextHolds)
{
    String text = u"caf";
    append_utf8(text, "\xC3\xA9 au lait");
    EXPECT_EQ(text, u"caf\u00E9 au lait");
    append_utf8(text, "");
    EXPECT_EQ(text, u"caf\u00E9 au lait");
}

TEST(String, InvalidUtf8IsAnInvalidArgument)
{
    for (std::string bad : { "\xC3", "\xFF", "a\xED\xA0\x80" /* encoded surrogate */, "\xC0\xAF",
             "a long ASCII part before a lone \x80" }) {
        try {
            (void)from_utf8(bad);
            FAIL() << "accepted invalid UTF-8";
        } catch (const Error& error) {
            EXPECT_EQ(error.number(), errc::invalid_argument);
        }
    }
}

TEST(String, UnpairedSurrogateBecomesReplacementCharacter)
{
    String lone = u"a";
    lone.push_back(char16_t(0xD800));
    EXPECT_EQ(to_utf8(lone), "a\xEF\xBF\xBD");
}

TEST(String, UpperCaseFollowsUnicode)
{
    EXPECT_EQ(to_upper(u"halvo"), u"HALVO");
    // One letter becomes two, so the result can be longer than the input.
    EXPECT_EQ(to_upper(u"stra\u00DFe"), u"STRASSE");
    EXPECT_EQ(to_upper(u"\u00E9t\u00E9"), u"\u00C9T\u00C9");
    EXPECT_EQ(to_upper(u"o'hara"), u"O'HARA");
    EXPECT_EQ(to_upper(u""), u"");
    EXPECT_EQ(to_upper(from_utf8("\xF0\x90\x90\xA8")), from_utf8("\xF0\x90\x90\x80")); // Deseret
}

TEST(String, NamesCompareWithoutRegardToAsciiCase)
{
    EXPECT_TRUE(names_equal("UserName", "username"));
    EXPECT_TRUE(names_equal(u"FIELDS", "Fields"));
    EXPECT_FALSE(names_equal("Fields", "Field"));
}

TEST(Error, CarriesNumberAndStandardText)
{
    Error error(errc::member_not_found);
    EXPECT_EQ(error.number(), 438);
    EXPECT_EQ(error.description(), "Object doesn't support this property or method");
    EXPECT_STREQ(error.what(), "438: Object doesn't support this property or method");
    EXPECT_EQ(standard_message(errc::overflow), "Overflow");
}

}
}
