#pragma once

#include "vyn/framework/Control.h"
#include "vyn/framework/Font.h"
#include "vyn/runtime/Registry.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vyn {

// The site of one control placed on a container's form.
class Site final : public ControlSite {
public:
    using EventHandler = std::function<void(const MemberInfo& event, std::span<Variant> args)>;

    Site(class Container& container, std::string progid, Ref<Dispatch> object, Control& control);

    // The ProgID the control was placed by.
    const std::string& progid() const noexcept { return m_progid; }
    Dispatch& object() const noexcept { return *m_object; }
    Control& control() const noexcept { return m_control; }

    // Sets the extent and calls the control's resize handler.
    void set_extent(Extent extent);
    // The property names notified as changed since the last call.
    std::vector<std::string> take_changes();
    bool dirty() const noexcept { return m_dirty; }
    void set_saved() noexcept { m_dirty = false; }
    void on_event(std::string_view name, EventHandler handler);

    Ref<Dispatch> ambient_font() override;
    void property_changed(std::string_view name) override;
    void raise_event(DispId id, std::span<Variant> args) noexcept override;
    void message_box(StringView text) override;
    Extent extent() const override { return m_extent; }

private:
    Container& m_container;
    std::string m_progid;
    Ref<Dispatch> m_object;
    Control& m_control;
    Extent m_extent;
    bool m_dirty = false;
    std::vector<std::string> m_changes;
    std::vector<std::pair<std::string, EventHandler>> m_handlers;
};

// A form that holds controls: creates them by ProgID, sites them, sizes them, persists them.
class Container {
public:
    static constexpr Extent kDefaultExtent { 4800, 3600 };

    using MessageHandler = std::function<void(StringView text)>;
    using ErrorHandler = std::function<void(const std::exception& error)>;

    explicit Container(Registry registry = Registry::standard());
    ~Container();

    // A new control: the new-instance handler, then a resize to the default extent.
    Site& place(std::string_view progid);
    // A saved control: the read handler with `bag`, then a resize to the default extent.
    Site& load(std::string_view progid, PropertyBag& bag);
    // Runs the control's write handler into `bag`.
    void save(Site& site, PropertyBag& bag);

    // The site of a placed control's object, or nullptr.
    Site* site_of(const Dispatch* object) const noexcept;
    const std::vector<std::unique_ptr<Site>>& sites() const noexcept { return m_sites; }

    const Ref<Dispatch>& ambient_font() const noexcept { return m_ambient_font; }
    void set_ambient_font(Ref<Dispatch> font) { m_ambient_font = std::move(font); }
    void set_message_handler(MessageHandler handler) { m_message_handler = std::move(handler); }
    // Where an event sink's failure goes (it never unwinds through the control).
    void set_error_handler(ErrorHandler handler) { m_error_handler = std::move(handler); }

private:
    friend class Site;
    Site& create_site(std::string_view progid);

    Registry m_registry;
    Ref<Dispatch> m_ambient_font;
    MessageHandler m_message_handler;
    ErrorHandler m_error_handler;
    std::vector<std::unique_ptr<Site>> m_sites;
};

}
