#include "TestObjects.h"

namespace vyn::host_test {

namespace {

using T = ValueType;

constexpr DispId kMouseUp = 1;
constexpr DispId kExpand = 2;
constexpr DispId kNodeClick = 3;

}

const InterfaceInfo& test_control_events()
{
    static const InterfaceInfo info("__TestControl", Guid::literal("{5d0c1e7a-2b43-4f19-9c8e-71a2b3c4d5e8}"),
        interface_flags::dispatch_only,
        {
            { "MouseUp", kMouseUp, InvokeKind::Method, T::Void,
                { { "Button", T::Int16, true }, { "Shift", T::Int16, true }, { "x", T::Float32, true },
                    { "y", T::Float32, true } } },
            { "Expand", kExpand, InvokeKind::Method, T::Void, { { "Text", T::Text } } },
            { "NodeClick", kNodeClick, InvokeKind::Method, T::Void, { { "Text", T::Text } } },
        });
    return info;
}

namespace {

std::optional<String> optional_text(const Arguments& args, std::size_t i)
{
    if (i >= args.size() || args[i].is_empty())
        return std::nullopt;
    return args.string(i);
}

}

TestControl::TestControl()
{
    m_tree.set_events(this);
}

const DispatchTable<TestControl>& TestControl::dispatch_table()
{
    static const DispatchTable<TestControl> table("ITestControl",
        Guid::literal("{5d0c1e7a-2b43-4f19-9c8e-71a2b3c4d5e7}"), 0,
        {
            { { "Caption", 1, InvokeKind::PropertyGet, T::Text },
                [](TestControl& c, const Arguments&) { return Variant(c.m_caption); } },
            { { "Caption", 1, InvokeKind::PropertyPut, T::Void, { { "value", T::Text } } },
                [](TestControl& c, const Arguments& a) {
                    c.m_caption = a.string(0);
                    if (c.m_site)
                        c.m_site->property_changed("Caption");
                    return Variant();
                } },
            { { "AddNode", 2, InvokeKind::Method, T::Int16,
                  { { "Parent", T::Int16 }, { "Text", T::Text }, { "Image", T::Variant, false, true },
                      { "Tag", T::Variant, false, true } } },
                [](TestControl& c, const Arguments& a) { return Variant(c.add_node(a)); } },
            { { "Alert", 3, InvokeKind::Method, T::Void, { { "Text", T::Text } } },
                [](TestControl& c, const Arguments& a) {
                    if (c.m_site)
                        c.m_site->message_box(a.string(0));
                    return Variant();
                } },
            { { "Remove", 4, InvokeKind::Method, T::Void, { { "Index", T::Int16 } } },
                [](TestControl& c, const Arguments& a) {
                    c.m_tree.nodes().remove(a.int16(0));
                    return Variant();
                } },
        });
    return table;
}

std::int16_t TestControl::add_node(const Arguments& args)
{
    widgets::NodeDescription description { std::nullopt, args.string(1), optional_text(args, 2) };
    auto parent = args.int16(0);
    auto node = parent == 0 ? m_tree.nodes().add(description)
                            : m_tree.nodes().add(*m_tree.nodes().item(parent), widgets::tvwChild, description);
    if (auto tag = optional_text(args, 3))
        node->set_tag(*tag);
    return node->index();
}

void* TestControl::query_interface(const Guid& iid) noexcept
{
    if (iid == Control::iid)
        return static_cast<Control*>(this);
    if (iid == widgets::TreeViewHost::iid)
        return static_cast<widgets::TreeViewHost*>(this);
    return Dispatch::query_interface(iid);
}

void TestControl::init_new()
{
    m_caption = u"new";
}

void TestControl::read_properties(PropertyBag& bag)
{
    m_caption = bag.read("Caption", Variant(u"new")).to_string();
}

void TestControl::write_properties(PropertyBag& bag)
{
    bag.write("Caption", Variant(m_caption), Variant(u"new"));
}

void TestControl::resize()
{
    if (!m_site)
        return;
    m_tree.set_width(m_site->extent().width);
    m_tree.set_height(m_site->extent().height);
}

const InterfaceInfo& TestControl::events() const
{
    return test_control_events();
}

void TestControl::raise(DispId id, std::span<Variant> args)
{
    if (m_site)
        m_site->raise_event(id, args);
}

void TestControl::expand(widgets::Node& node)
{
    Variant args[] = { Variant(node.text()) };
    raise(kExpand, args);
}

void TestControl::node_click(widgets::Node& node)
{
    Variant args[] = { Variant(node.text()) };
    raise(kNodeClick, args);
}

void TestControl::mouse_up(std::int16_t& button, std::int16_t& shift, float& x, float& y)
{
    Variant args[] = { Variant(button), Variant(shift), Variant(x), Variant(y) };
    raise(kMouseUp, args);
}

}
