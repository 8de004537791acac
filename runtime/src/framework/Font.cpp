/*
 * Implements a scriptable font object around a FontDescription. One dispatch table, shared by
 * every Font, maps property names and ids to small functions that read or write the description.
 * The Bold and Weight setters each update the other field, so the two agree after either is set.
 * The free functions create a font and get from a plain Dispatch reference back to the description
 * behind it.
 */
#include "vyn/framework/Font.h"

namespace vyn {

namespace {

constexpr std::int16_t kBoldWeight = 700;
constexpr std::int16_t kNormalWeight = 400;
// Weights from here up count as bold when Weight is set; the value lies between the two weights
// that setting Bold assigns.
constexpr std::int16_t kBoldThreshold = 600;

constexpr Guid kFontDispatchIid = Guid::literal("{6d3f0a53-8b1e-4c57-9a40-2f1c7e5d9b31}");

}

// Takes the description as given and does not reconcile Bold with Weight. A caller that knows only
// one of them must put it afterwards, as FormParser::parse_font does.
Font::Font(FontDescription description)
    : m_description(std::move(description))
{
}

const DispatchTable<Font>& Font::dispatch_table()
{
    using T = ValueType;
    // Built once, on the first call. The functions capture nothing and get the font as a
    // parameter, which is what lets all fonts share the table. The get and put entries of a
    // property carry the same name and id.
    static const DispatchTable<Font> table("Font", kFontDispatchIid, 0,
        {
            { property_get("Name", 0, T::Text),
                [](Font& f, const Arguments&) { return Variant(f.m_description.name); } },
            { property_put("Name", 0, { .name = "value", .type = T::Text }),
                [](Font& f, const Arguments& a) {
                    f.m_description.name = a.string(0);
                    return Variant();
                } },
            { property_get("Size", 2, T::Float64),
                [](Font& f, const Arguments&) { return Variant(f.m_description.size); } },
            { property_put("Size", 2, { .name = "value", .type = T::Float64 }),
                [](Font& f, const Arguments& a) {
                    // to_double raises an overflow for infinity and NaN, so neither is stored as a
                    // size.
                    f.m_description.size = a[0].to_double();
                    return Variant();
                } },
            { property_get("Bold", 3, T::Bool),
                [](Font& f, const Arguments&) { return Variant::boolean(f.m_description.bold); } },
            { property_put("Bold", 3, { .name = "value", .type = T::Bool }),
                [](Font& f, const Arguments& a) {
                    f.m_description.bold = a.boolean(0);
                    // The weight is overwritten even if the font was bold already: putting Bold =
                    // True on a font of weight 900 leaves 700.
                    f.m_description.weight = f.m_description.bold ? kBoldWeight : kNormalWeight;
                    return Variant();
                } },
            { property_get("Italic", 4, T::Bool),
                [](Font& f, const Arguments&) { return Variant::boolean(f.m_description.italic); } },
            { property_put("Italic", 4, { .name = "value", .type = T::Bool }),
                [](Font& f, const Arguments& a) {
                    f.m_description.italic = a.boolean(0);
                    return Variant();
                } },
            { property_get("Underline", 5, T::Bool),
                [](Font& f, const Arguments&) { return Variant::boolean(f.m_description.underline); } },
            { property_put("Underline", 5, { .name = "value", .type = T::Bool }),
                [](Font& f, const Arguments& a) {
                    f.m_description.underline = a.boolean(0);
                    return Variant();
                } },
            { property_get("Strikethrough", 6, T::Bool),
                [](Font& f, const Arguments&) { return Variant::boolean(f.m_description.strikethrough); } },
            { property_put("Strikethrough", 6, { .name = "value", .type = T::Bool }),
                [](Font& f, const Arguments& a) {
                    f.m_description.strikethrough = a.boolean(0);
                    return Variant();
                } },
            { property_get("Weight", 7, T::Int16),
                [](Font& f, const Arguments&) { return Variant(f.m_description.weight); } },
            { property_put("Weight", 7, { .name = "value", .type = T::Int16 }),
                [](Font& f, const Arguments& a) {
                    f.m_description.weight = a.int16(0);
                    // Only the flag is derived and the exact weight stays: 650 gives bold with
                    // weight 650, 500 gives not bold with weight 500.
                    f.m_description.bold = f.m_description.weight >= kBoldThreshold;
                    return Variant();
                } },
            { property_get("Charset", 8, T::Int16),
                [](Font& f, const Arguments&) { return Variant(f.m_description.charset); } },
            { property_put("Charset", 8, { .name = "value", .type = T::Int16 }),
                [](Font& f, const Arguments& a) {
                    f.m_description.charset = a.int16(0);
                    return Variant();
                } },
        });
    return table;
}

void* Font::query_interface(const Guid& requested) noexcept
{
    // Answering to its own id lets a cast tell a Font from other dispatch objects; other ids go to
    // the base.
    if (requested == iid)
        return this;
    return Dispatch::query_interface(requested);
}

Ref<Dispatch> make_font(FontDescription description)
{
    return make<Font>(std::move(description));
}

FontDescription font_description(Dispatch* object)
{
    auto* font = interface_cast<Font>(object);
    if (!font)
        throw Error(errc::type_mismatch, "the value is not a font object");
    return font->description();
}

// Two distinct font objects with the same settings count as equal here. Any other pair falls back
// to Variant equality, which needs the same held type.
bool bag_values_equal(const Variant& a, const Variant& b)
{
    if (a.is_object() && b.is_object()) {
        auto* font_a = interface_cast<Font>(a.object());
        auto* font_b = interface_cast<Font>(b.object());
        if (font_a && font_b)
            return font_a->description() == font_b->description();
    }
    return a == b;
}

}
