/*
 * Hosts controls: creates them by ProgID, gives each a Site, and loads or saves their state
 * through a PropertyBag. A control gets its site before init_new or read_properties runs, and its
 * extent afterwards. Through the site it records changes, raises events and reaches the
 * container's font and message handler. Sites belong to the container and refer back to it.
 */
#include "vyn/framework/Container.h"

#include "vyn/runtime/CreateObject.h"

#include <algorithm>
#include <fmt/format.h>

namespace vyn {

Site::Site(Container& container, std::string progid, Ref<Dispatch> object, Control& control)
    : m_container(container)
    , m_progid(std::move(progid))
    , m_object(std::move(object))
    , m_control(control)
{
}

void Site::set_extent(Extent extent)
{
    m_extent = extent;
    m_control.resize();
}

std::vector<std::string> Site::take_changes()
{
    // Empties the list, so each change is handed out once; m_dirty stays as it was.
    return std::exchange(m_changes, {});
}

void Site::on_event(std::string_view name, EventHandler handler)
{
    // An unknown event name fails at subscription, since raise_event would otherwise just never
    // match it.
    if (!m_control.events().id_of(name))
        throw Error(errc::member_not_found, fmt::format("the control raises no event '{}'", name));
    m_handlers.emplace_back(std::string(name), std::move(handler));
}

Ref<Dispatch> Site::ambient_font()
{
    return m_container.ambient_font();
}

void Site::property_changed(std::string_view name)
{
    m_dirty = true;
    m_changes.emplace_back(name);
}

void Site::raise_event(DispId id, std::span<Variant> args) noexcept
{
    const auto& events = m_control.events();
    auto index = events.find(id, InvokeKind::Method);
    if (!index)
        return;
    const auto& event = events.members()[*index];
    for (auto& [name, handler] : m_handlers) {
        if (!names_equal(name, event.name))
            continue;
        // This function is noexcept, so a handler's exception must be caught here. It goes to the
        // error handler if there is one, and the remaining handlers still run.
        try {
            handler(event, args);
        } catch (const std::exception& error) {
            if (m_container.m_error_handler)
                m_container.m_error_handler(error);
        }
    }
}

void Site::message_box(StringView text)
{
    if (m_container.m_message_handler)
        m_container.m_message_handler(text);
}

Container::Container(Registry registry)
    : m_registry(std::move(registry))
    , m_ambient_font(make_font())
{
}

Container::~Container()
{
    // A control may outlive the container if someone else holds a reference, so its pointer to the
    // dying site is cleared.
    for (auto& site : m_sites)
        site->control().set_site(nullptr);
}

Site& Container::create_site(std::string_view progid)
{
    auto object = create_object(m_registry, progid);
    auto* control = interface_cast<Control>(object.get());
    if (!control)
        throw Error(errc::interface_not_supported, fmt::format("'{}' is not a control", progid));
    // The site's reference keeps the object alive, and with it the control. Sites are held by
    // unique_ptr so that their addresses survive growth of m_sites; the control and callers keep
    // them.
    auto& site = *m_sites.emplace_back(std::make_unique<Site>(*this, std::string(progid), object, *control));
    control->set_site(&site);
    return site;
}

Site& Container::place(std::string_view progid)
{
    auto& site = create_site(progid);
    site.control().init_new();
    site.set_extent(kDefaultExtent);
    return site;
}

Site& Container::load(std::string_view progid, PropertyBag& bag)
{
    auto& site = create_site(progid);
    try {
        site.control().read_properties(bag);
    } catch (...) {
        // The control is detached before its site is destroyed. The new site is the last element,
        // as create_site appended it.
        site.control().set_site(nullptr);
        m_sites.pop_back();
        throw;
    }
    site.set_extent(kDefaultExtent);
    return site;
}

void Container::save(Site& site, PropertyBag& bag)
{
    site.control().write_properties(bag);
    // Reached only if write_properties did not throw, so a failed save does not mark the site
    // saved.
    site.set_saved();
}

Site* Container::site_of(const Dispatch* object) const noexcept
{
    auto found = std::find_if(m_sites.begin(), m_sites.end(), [&](const auto& s) { return &s->object() == object; });
    return found == m_sites.end() ? nullptr : found->get();
}

}
