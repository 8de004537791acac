/*
 * Builds the descriptions of the control that registration and callers work from: its event
 * interface, and the library that ties the class to its interfaces. Each is a function-local
 * static, built on the first call and returned by reference, so the addresses stored in the
 * library stay valid while the module is loaded. Building the library calls event_interface() and
 * the control's dispatch_table(), so neither of these may call type_library() in turn.
 */
#include "TypeLibrary.h"

#include "VynTreeView.h"

namespace vyn::vyntree {

const InterfaceInfo& event_interface()
{
    using T = ValueType;
    // MouseUp's parameters keep the order in which mouse_up() fills its argument array: Button,
    // Shift, x, y.
    static const InterfaceInfo info("__VynTreeView", kEventInterfaceId,
        interface_flags::dispatch_only | interface_flags::hidden,
        {
            { .name = "MouseUp",
                .id = dispid::MouseUp,
                .kind = InvokeKind::Method,
                .result = T::Void,
                .params = { { .name = "Button", .type = T::Int16, .by_ref = true },
                    { .name = "Shift", .type = T::Int16, .by_ref = true },
                    { .name = "x", .type = T::Float32, .by_ref = true },
                    { .name = "y", .type = T::Float32, .by_ref = true } },
                .help = "Occurs when the user releases the mouse button while an object has the focus." },
            { .name = "resize", .id = dispid::resize, .kind = InvokeKind::Method, .result = T::Void },
        },
        "Events of VynTreeView");
    return info;
}

const TypeLibraryInfo& type_library()
{
    // The module's class list registers coclasses.front(), so the control must stay the first
    // entry.
    static const TypeLibraryInfo library { .name = std::string(kLibraryName),
        .id = kTypeLibraryId,
        .coclasses = { CoClassInfo { .name = std::string(kClassName),
            .clsid = kControlClassId,
            .control = true,
            .default_interface = &VynTreeView::dispatch_table().info(),
            .default_source = &event_interface(),
            .help = "Database catalog browser" } },
        .interfaces = { &VynTreeView::dispatch_table().info(), &event_interface() },
        .help = "VynTree catalog browser control" };
    return library;
}

}
