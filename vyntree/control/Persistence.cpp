#include "VynTreeView.h"

#include "vyn/framework/Font.h"

namespace vyn::vyntree {

namespace {

// The tree view sits at the control's top left and leaves this strip uncovered along the
// right and bottom edges: one pixel at 96 dots per inch.
constexpr float kTreeMargin = 15;
constexpr std::int32_t kDefaultBorderStyle = 1;

const String& default_user_name()
{
    static const String name = u"Halvo";
    return name;
}

const String& default_database_alias()
{
    static const String alias = u"tvxd";
    return alias;
}

const String& default_password()
{
    static const String password = from_utf8(VYN_DEFAULT_PASSWORD);
    return password;
}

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

Ref<Dispatch> font_value(const Variant& value)
{
    auto font = value.to_object();
    if (font)
        (void)font_description(font.get());
    return font;
}

}

void VynTreeView::init_new()
{
    m_BackColor = 0;
    m_ForeColor = 0;
    m_Enabled = false;
    m_Font = copy_of_ambient_font(m_site);
    m_BackStyle = 0;
    m_UserName = default_user_name();
    m_Password = default_password();
    m_DatabaseAlias = default_database_alias();
    m_MasterTableSelection = false;
    m_StoredProcedure = false;
}

void VynTreeView::read_properties(PropertyBag& bag)
{
    auto int32 = [](std::int32_t value) { return Variant(value); };
    m_BackColor = bag.read("BackColor", int32(0)).to_int32();
    m_ForeColor = bag.read("ForeColor", int32(0)).to_int32();
    m_Enabled = bag.read("Enabled", Variant::boolean(false)).to_bool();
    m_Font = font_value(bag.read("Font", Variant(copy_of_ambient_font(m_site))));
    m_BackStyle = bag.read("BackStyle", Variant(std::int16_t { 0 })).to_int16();
    m_UserName = bag.read("UserName", Variant(default_user_name())).to_string();
    m_Password = bag.read("Password", Variant(default_password())).to_string();
    m_DatabaseAlias = bag.read("DatabaseAlias", Variant(default_database_alias())).to_string();
    TreeView1.set_border_style(bag.read("BorderStyle", int32(kDefaultBorderStyle)).to_int32());
    m_MasterTableSelection = bag.read("MasterTableSelection", Variant::boolean(false)).to_bool();
    m_StoredProcedure = bag.read("StoredProcedure", Variant::boolean(false)).to_bool();
}

void VynTreeView::write_properties(PropertyBag& bag)
{
    auto int32 = [](std::int32_t value) { return Variant(value); };
    bag.write("BackColor", int32(m_BackColor), int32(0));
    bag.write("ForeColor", int32(m_ForeColor), int32(0));
    bag.write("Enabled", Variant::boolean(m_Enabled), Variant::boolean(false));
    bag.write("Font", Variant(m_Font), Variant(ambient_font(m_site)));
    bag.write("BackStyle", Variant(m_BackStyle), Variant(std::int16_t { 0 }));
    bag.write("UserName", Variant(m_UserName), Variant(default_user_name()));
    bag.write("DatabaseAlias", Variant(m_DatabaseAlias), Variant(default_database_alias()));
    bag.write("BorderStyle", int32(TreeView1.border_style()), int32(kDefaultBorderStyle));
    bag.write("MasterTableSelection", Variant::boolean(m_MasterTableSelection), Variant::boolean(false));
    bag.write("StoredProcedure", Variant::boolean(m_StoredProcedure), Variant::boolean(false));
}

void VynTreeView::resize()
{
    Extent extent = m_site ? m_site->extent() : Extent {};
    TreeView1.set_width(std::max(extent.width - kTreeMargin, 0.0f));
    TreeView1.set_height(std::max(extent.height - kTreeMargin, 0.0f));
}

}
