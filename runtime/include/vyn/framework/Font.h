#pragma once

#include "vyn/runtime/Dispatch.h"

namespace vyn {

struct FontDescription {
    String name = u"DejaVu Sans";
    double size = 8.25;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikethrough = false;
    std::int16_t weight = 400;
    std::int16_t charset = 0;
    friend bool operator==(const FontDescription&, const FontDescription&) = default;
};

// The standard font object: Name, Size, Bold, Italic, Underline, Strikethrough, Weight and
// Charset, reached by dispatch. Bold and Weight follow each other (Bold is Weight >= 600).
class Font final : public DispatchObject<Font> {
public:
    static constexpr Guid iid = Guid::literal("{6d3f0a52-8b1e-4c57-9a40-2f1c7e5d9b31}");
    static const DispatchTable<Font>& dispatch_table();

    explicit Font(FontDescription description = {});

    const FontDescription& description() const noexcept { return m_description; }
    void* query_interface(const Guid& iid) noexcept override;

private:
    FontDescription m_description;
};

Ref<Dispatch> make_font(FontDescription description = {});

// The description of a font object; raises 13 when the object is not a font.
FontDescription font_description(Dispatch* object);

// Equality as the property bag sees it: fonts by every property, other values by type and value.
bool bag_values_equal(const Variant& a, const Variant& b);

}
