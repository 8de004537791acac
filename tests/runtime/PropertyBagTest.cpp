/*
 * Tests how MemoryPropertyBag leaves out values equal to the default passed with them, and how a
 * font answers property access by name. The two meet in the font test, where equality goes by the
 * fonts' properties.
 */
#include "vyn/framework/PropertyBag.h"
#include "vyn/framework/Font.h"

#include <gtest/gtest.h>

namespace vyn {
namespace {

TEST(MemoryPropertyBag, StoresOnlyValuesThatDifferFromTheirDefault)
{
    MemoryPropertyBag bag;
    bag.write("UserName", Variant(u"Halvo"), Variant(u"Halvo"));
    bag.write("BackColor", Variant(std::int32_t { 255 }), Variant(std::int32_t { 0 }));
    EXPECT_FALSE(bag.contains("UserName"));
    EXPECT_EQ(bag.read("BackColor", Variant(std::int32_t { 0 })), Variant(std::int32_t { 255 }));
    EXPECT_EQ(bag.read("Missing", Variant(u"default")), Variant(u"default"));

    // Writing the default over a stored value has to remove the entry; otherwise the next read
    // would still return 255.
    bag.write("BackColor", Variant(std::int32_t { 0 }), Variant(std::int32_t { 0 }));
    EXPECT_FALSE(bag.contains("BackColor"));
}

TEST(MemoryPropertyBag, FontsEqualInEveryPropertyAreNotStored)
{
    MemoryPropertyBag bag;
    auto ambient = make_font();
    // Two separate objects with the same properties; comparing by identity would store the font.
    bag.write("Font", Variant(make_font()), Variant(ambient));
    EXPECT_FALSE(bag.contains("Font"));

    auto bold = make_font();
    bold->put("Bold", Variant::boolean(true));
    bag.write("Font", Variant(bold), Variant(ambient));
    EXPECT_TRUE(bag.contains("Font"));
    EXPECT_EQ(font_description(bag.read("Font", Variant(ambient)).object()).weight, 700);
}

TEST(Font, IsReachedByDispatch)
{
    auto font = make_font();
    font->put("Name", Variant(u"Noto Serif"));
    font->put("Size", Variant(std::int32_t { 12 }));
    font->put("Weight", Variant(std::int32_t { 700 }));
    EXPECT_EQ(font->get("name"), Variant(u"Noto Serif"));
    // Size was put as an integer and comes back as a double; Variant equality needs matching
    // types, so 12.0 matters here.
    EXPECT_EQ(font->get("Size"), Variant(12.0));
    // Bold follows from the weight of 700, just as putting Bold gives that weight in the test
    // above.
    EXPECT_EQ(font->get("Bold"), Variant::boolean(true));
    EXPECT_THROW(font_description(nullptr), Error);
}

}
}
