/*
 * Implements a control that wraps a tree view and makes it reachable from scripts. Calls come in
 * through the dispatch table and act on the caption, the tree or the site. Events travel the other
 * way: the tree calls expand, node_click or mouse_up, which pack their values into variants and
 * pass them through raise to the site. The site may be absent, so code that uses it checks the
 * pointer first.
 */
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
    // The ids tie these entries to the calls of raise, and the parameter order has to match the
    // argument arrays built in mouse_up, expand and node_click.
    static const InterfaceInfo info("__TestControl", Guid::literal("{5d0c1e7a-2b43-4f19-9c8e-71a2b3c4d5e8}"),
        interface_flags::dispatch_only,
        {
            { .name = "MouseUp",
                .id = kMouseUp,
                .kind = InvokeKind::Method,
                .result = T::Void,
                .params = { { .name = "Button", .type = T::Int16, .by_ref = true },
                    { .name = "Shift", .type = T::Int16, .by_ref = true },
                    { .name = "x", .type = T::Float32, .by_ref = true },
                    { .name = "y", .type = T::Float32, .by_ref = true } } },
            { .name = "Expand",
                .id = kExpand,
                .kind = InvokeKind::Method,
                .result = T::Void,
                .params = { { .name = "Text", .type = T::Text } } },
            { .name = "NodeClick",
                .id = kNodeClick,
                .kind = InvokeKind::Method,
                .result = T::Void,
                .params = { { .name = "Text", .type = T::Text } } },
        });
    return info;
}

namespace {

// Treats an argument that was left out and one passed as empty alike. A script can therefore skip
// Image and still give a Tag, as in AddNode(0, 'Root', nil, 't').
std::optional<String> optional_text(const Arguments& args, std::size_t i)
{
    if (i >= args.size() || args[i].is_empty())
        return std::nullopt;
    return args.string(i);
}

}

TestControl::TestControl()
{
    // From here on the tree reports its events to this object. The TreeViewEvents base is private,
    // so the conversion of this works only inside the class.
    m_tree.set_events(this);
}

const DispatchTable<TestControl>& TestControl::dispatch_table()
{
    // One table serves all instances, so the handlers take the control as a parameter. They may
    // touch private members because they are written inside a member function.
    static const DispatchTable<TestControl> table("ITestControl",
        Guid::literal("{5d0c1e7a-2b43-4f19-9c8e-71a2b3c4d5e7}"), 0,
        {
            { { .name = "Caption", .id = 1, .kind = InvokeKind::PropertyGet, .result = T::Text },
                [](TestControl& c, const Arguments&) { return Variant(c.m_caption); } },
            { { .name = "Caption",
                  .id = 1,
                  .kind = InvokeKind::PropertyPut,
                  .result = T::Void,
                  .params = { { .name = "value", .type = T::Text } } },
                [](TestControl& c, const Arguments& a) {
                    // The caption is stored before the site is told, so a site that reads the
                    // property back gets the new value.
                    c.m_caption = a.string(0);
                    if (c.m_site)
                        c.m_site->property_changed("Caption");
                    return Variant();
                } },
            { { .name = "AddNode",
                  .id = 2,
                  .kind = InvokeKind::Method,
                  .result = T::Int16,
                  .params = { { .name = "Parent", .type = T::Int16 }, { .name = "Text", .type = T::Text },
                      { .name = "Image", .type = T::Variant, .optional = true },
                      { .name = "Tag", .type = T::Variant, .optional = true } } },
                [](TestControl& c, const Arguments& a) { return Variant(c.add_node(a)); } },
            { { .name = "Alert",
                  .id = 3,
                  .kind = InvokeKind::Method,
                  .result = T::Void,
                  .params = { { .name = "Text", .type = T::Text } } },
                [](TestControl& c, const Arguments& a) {
                    // Without a site there is nobody to show the message, and the call does
                    // nothing.
                    if (c.m_site)
                        c.m_site->message_box(a.string(0));
                    return Variant();
                } },
            { { .name = "Remove",
                  .id = 4,
                  .kind = InvokeKind::Method,
                  .result = T::Void,
                  .params = { { .name = "Index", .type = T::Int16 } } },
                [](TestControl& c, const Arguments& a) {
                    // Nodes after the removed one get lower indices, so an index that AddNode
                    // returned earlier may then name another node.
                    c.m_tree.nodes().remove(a.int16(0));
                    return Variant();
                } },
        });
    return table;
}

std::int16_t TestControl::add_node(const Arguments& args)
{
    // The description carries the text and the optional image; the tag is set on the node once it
    // exists.
    widgets::NodeDescription description { std::nullopt, args.string(1), optional_text(args, 2) };
    auto parent = args.int16(0);
    // Parent 0 adds a top-level node. Any other number is the index of an existing node, which
    // gets the new one as a child.
    auto node = parent == 0 ? m_tree.nodes().add(description)
                            : m_tree.nodes().add(*m_tree.nodes().item(parent), widgets::tvwChild, description);
    if (auto tag = optional_text(args, 3))
        node->set_tag(*tag);
    return node->index();
}

void* TestControl::query_interface(const Guid& iid) noexcept
{
    // With several base classes each interface lies at its own address inside the object. The cast
    // picks that address before the type is lost in void*; returning plain this would give callers
    // the wrong one.
    if (iid == Control::iid)
        return static_cast<Control*>(this);
    if (iid == widgets::TreeViewHost::iid)
        return static_cast<widgets::TreeViewHost*>(this);
    return Dispatch::query_interface(iid);
}

void TestControl::init_new()
{
    // The same default appears in read_properties and write_properties, and the three have to
    // agree. Storing it directly sends no change notice to the site.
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
    // The tree fills the whole extent of the site.
    m_tree.set_width(m_site->extent().width);
    m_tree.set_height(m_site->extent().height);
}

const InterfaceInfo& TestControl::events() const
{
    return test_control_events();
}

void TestControl::raise(DispId id, std::span<Variant> args)
{
    // Events raised before a site is set are dropped. The span points at an array local to the
    // caller, so it is valid only during this call.
    if (m_site)
        m_site->raise_event(id, args);
}

void TestControl::expand(widgets::Node& node)
{
    // Handlers receive the text of the node, not the node itself.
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
