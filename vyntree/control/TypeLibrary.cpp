#include "TypeLibrary.h"

#include "VynTreeView.h"

namespace vyn::vyntree {

const InterfaceInfo& event_interface()
{
    using T = ValueType;
    static const InterfaceInfo info("__VynTreeView", kEventInterfaceId,
        interface_flags::dispatch_only | interface_flags::hidden,
        {
            { "MouseUp", dispid::MouseUp, InvokeKind::Method, T::Void,
                { { "Button", T::Int16, true }, { "Shift", T::Int16, true }, { "x", T::Float32, true },
                    { "y", T::Float32, true } },
                false, "Occurs when the user releases the mouse button while an object has the focus." },
            { "resize", dispid::resize, InvokeKind::Method, T::Void },
        },
        "Events of VynTreeView");
    return info;
}

const TypeLibraryInfo& type_library()
{
    static const TypeLibraryInfo library {
        std::string(kLibraryName),
        kTypeLibraryId,
        1033,
        1,
        0,
        { CoClassInfo { std::string(kClassName), kControlClassId, true, &VynTreeView::dispatch_table().info(),
            &event_interface(), "Database catalog browser" } },
        { &VynTreeView::dispatch_table().info(), &event_interface() },
        "VynTree catalog browser control",
    };
    return library;
}

}
