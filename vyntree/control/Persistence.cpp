#include "VynTreeView.h"

#include "vyn/framework/Font.h"

namespace vyn::vyntree {

namespace {

// The tree view sits at the control's top left and leaves this strip uncovered along the
// right and bottom edges: one pixel at 96 dots per inch.
constexpr float kTreeMargin = 15;
constexpr std::int32_t kDefaultBorderStyle = 1;

// The container's ambient font, or none when the control is not sited.
Ref<Dispatch> ambient_font(ControlSite* site)
{
    return site ? site->ambient_font() : Ref<Dispatch>();
}

// A control starts with a copy of the ambient font, never the container's object itself: a
// change to its font must not reach the container's other controls, nor be lost on save for
// still being equal to the (changed) ambient font.
Ref<Dispatch> copy_of_ambient_font(ControlSite* site)
{
    auto ambient = ambient_font(site);
    return ambient ? make_font(font_description(ambient.get())) : ambient;
}

Variant int32(std::int32_t value)
{
    return Variant(value);
}

Ref<Dispatch> font_value(const Variant& value)
{
    auto font = value.to_object();
    if (font)
        (void)font_description(font.get());
    return font;
}

}

// One property the control keeps in a property bag: its key, its default, how the control takes a
// value and, unless the property is never saved, the value it saves.
struct VynTreeView::PersistedProperty {
    std::string_view key;
    Variant (*default_value)(const VynTreeView&);
    void (*take)(VynTreeView&, const Variant&);
    Variant (*saved)(const VynTreeView&);
};

std::span<const VynTreeView::PersistedProperty> VynTreeView::persisted_properties()
{
    using V = VynTreeView;
    using Value = const Variant&;
    static const PersistedProperty properties[] = {
        { "BackColor", [](const V&) { return int32(0); }, [](V& c, Value v) { c.m_BackColor = v.to_int32(); },
            [](const V& c) { return int32(c.m_BackColor); } },
        { "ForeColor", [](const V&) { return int32(0); }, [](V& c, Value v) { c.m_ForeColor = v.to_int32(); },
            [](const V& c) { return int32(c.m_ForeColor); } },
        { "Enabled", [](const V&) { return Variant::boolean(false); }, [](V& c, Value v) { c.m_Enabled = v.to_bool(); },
            [](const V& c) { return Variant::boolean(c.m_Enabled); } },
        { "Font", [](const V& c) { return Variant(copy_of_ambient_font(c.m_site)); },
            [](V& c, Value v) { c.m_Font = font_value(v); }, [](const V& c) { return Variant(c.m_Font); } },
        { "BackStyle", [](const V&) { return Variant(std::int16_t { 0 }); },
            [](V& c, Value v) { c.m_BackStyle = v.to_int16(); }, [](const V& c) { return Variant(c.m_BackStyle); } },
        { "UserName", [](const V&) { return Variant(String(u"Halvo")); },
            [](V& c, Value v) { c.m_UserName = v.to_string(); }, [](const V& c) { return Variant(c.m_UserName); } },
        // Read, for forms that hold one, but never saved: a saved form holds no password.
        { "Password", [](const V&) { return Variant(from_utf8(VYN_DEFAULT_PASSWORD)); },
            [](V& c, Value v) { c.m_Password = v.to_string(); }, nullptr },
        { "DatabaseAlias", [](const V&) { return Variant(String(u"tvxd")); },
            [](V& c, Value v) { c.m_DatabaseAlias = v.to_string(); },
            [](const V& c) { return Variant(c.m_DatabaseAlias); } },
        { "BorderStyle", [](const V&) { return int32(kDefaultBorderStyle); },
            [](V& c, Value v) { c.TreeView1.set_border_style(v.to_int32()); },
            [](const V& c) { return int32(c.TreeView1.border_style()); } },
        { "MasterTableSelection", [](const V&) { return Variant::boolean(false); },
            [](V& c, Value v) { c.m_MasterTableSelection = v.to_bool(); },
            [](const V& c) { return Variant::boolean(c.m_MasterTableSelection); } },
        { "StoredProcedure", [](const V&) { return Variant::boolean(false); },
            [](V& c, Value v) { c.m_StoredProcedure = v.to_bool(); },
            [](const V& c) { return Variant::boolean(c.m_StoredProcedure); } },
    };
    return properties;
}

void VynTreeView::init_new()
{
    for (const auto& property : persisted_properties())
        property.take(*this, property.default_value(*this));
}

void VynTreeView::read_properties(PropertyBag& bag)
{
    for (const auto& property : persisted_properties())
        property.take(*this, bag.read(property.key, property.default_value(*this)));
}

void VynTreeView::write_properties(PropertyBag& bag)
{
    for (const auto& property : persisted_properties()) {
        if (property.saved)
            bag.write(property.key, property.saved(*this), property.default_value(*this));
    }
}

void VynTreeView::resize()
{
    Extent extent = m_site ? m_site->extent() : Extent {};
    TreeView1.set_width(std::max(extent.width - kTreeMargin, 0.0f));
    TreeView1.set_height(std::max(extent.height - kTreeMargin, 0.0f));
}

}
