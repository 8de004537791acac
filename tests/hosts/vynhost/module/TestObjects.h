/*
 * Declares what the module's source files share. Both classes publish their members through a
 * static dispatch table, whose handlers work directly on the private fields. TestControl also
 * stands between its tree and its site, taking calls and settings from one side and forwarding
 * tree events from the other.
 */
#pragma once

// Classes of the host's test module: a plain automation object with every kind of member a
// script can reach, and a small control with a tree view.

#include "vyn/framework/Control.h"
#include "vyn/runtime/Dispatch.h"
#include "vyn/runtime/Module.h"
#include "vyn/widgets/TreeView.h"
#include "vyn/widgets/TreeViewHost.h"

namespace vyn::host_test {

inline constexpr char kThingProgId[] = "VynHostTest.Thing";
inline constexpr char kControlProgId[] = "VynHostTest.Control";

class Thing final : public DispatchObject<Thing> {
public:
    static const DispatchTable<Thing>& dispatch_table();

private:
    String m_name;
    std::int16_t m_count = 0;
    Ref<Dispatch> m_child;
    // Tells which kind of assignment last set m_child, put or putref; empty until the first one.
    String m_last_put;
    Variant m_value;
};

class TestControl final : public DispatchObject<TestControl>,
                          public Control,
                          public widgets::TreeViewHost,
                          private widgets::TreeViewEvents {
public:
    static const DispatchTable<TestControl>& dispatch_table();

    TestControl();

    void* query_interface(const Guid& iid) noexcept override;

    // Stores the pointer without taking ownership. Passing null detaches the control, after which
    // events and alerts go nowhere.
    void set_site(ControlSite* site) override { m_site = site; }
    void init_new() override;
    void read_properties(PropertyBag& bag) override;
    void write_properties(PropertyBag& bag) override;
    void resize() override;
    const InterfaceInfo& events() const override;

    widgets::TreeView& tree_view() override { return m_tree; }

private:
    void expand(widgets::Node& node) override;
    void node_click(widgets::Node& node) override;
    void mouse_up(std::int16_t& button, std::int16_t& shift, float& x, float& y) override;
    void raise(DispId id, std::span<Variant> args);
    std::int16_t add_node(const Arguments& args);

    // Null until set_site is called, so it is checked before use.
    ControlSite* m_site = nullptr;
    widgets::TreeView m_tree;
    String m_caption;
};

const InterfaceInfo& test_control_events();
std::span<const ModuleClass> module_classes();

}
