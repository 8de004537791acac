#pragma once

#include "vyn/framework/PropertyBag.h"
#include "vyn/runtime/Dispatch.h"

#include <span>
#include <string_view>

namespace vyn {

// A size in twips (1440 a logical inch; 15 a pixel at 96 dots per inch).
struct Extent {
    float width = 0;
    float height = 0;
};

// What a container offers each control placed on it.
class ControlSite {
public:
    // The container's ambient font: the same object every time until the container changes it.
    virtual Ref<Dispatch> ambient_font() = 0;
    // Marks the control's persisted state as changed; `name` is the property-bag key.
    virtual void property_changed(std::string_view name) = 0;
    // Delivers an event of the control's source interface to the host's sinks. A sink's
    // failure stays with the host: this never throws.
    virtual void raise_event(DispId id, std::span<Variant> args) noexcept = 0;
    // Shows a message box with an OK button only and no title of the control's own.
    virtual void message_box(StringView text) = 0;
    virtual Extent extent() const = 0;

protected:
    ~ControlSite() = default;
};

// The container's side of a control: the handlers the framework calls.
class Control {
public:
    static constexpr Guid iid = Guid::literal("{3b8e2c41-77d0-4f6a-b5e9-0c4a1d2f8e63}");

    virtual void set_site(ControlSite* site) = 0;
    // Exactly one of these two runs before the host uses the control.
    virtual void init_new() = 0;
    virtual void read_properties(PropertyBag& bag) = 0;
    virtual void write_properties(PropertyBag& bag) = 0;
    // Called after the control got a size and after every change of it.
    virtual void resize() = 0;
    // The source interface whose events raise_event delivers.
    virtual const InterfaceInfo& events() const = 0;

protected:
    ~Control() = default;
};

}
