#include "TestObjects.h"

namespace vyn::host_test {

namespace {

const TypeLibraryInfo& type_library()
{
    static const TypeLibraryInfo library {
        "VynHostTest",
        Guid::literal("{5d0c1e7a-2b43-4f19-9c8e-71a2b3c4d5f2}"),
        1033,
        1,
        0,
        {
            CoClassInfo { "Thing", Guid::literal("{5d0c1e7a-2b43-4f19-9c8e-71a2b3c4d5f0}"), false,
                &Thing::dispatch_table().info(), nullptr, "An object with every kind of member" },
            CoClassInfo { "Control", Guid::literal("{5d0c1e7a-2b43-4f19-9c8e-71a2b3c4d5f1}"), true,
                &TestControl::dispatch_table().info(), &test_control_events(), "A control with a tree" },
        },
        { &Thing::dispatch_table().info(), &TestControl::dispatch_table().info(), &test_control_events() },
        "Test classes of the script host",
    };
    return library;
}

}

std::span<const ModuleClass> module_classes()
{
    static const ModuleClass classes[] = {
        { type_library().coclasses[0], kThingProgId, type_library(), [] { return Ref<Dispatch>(make<Thing>()); } },
        { type_library().coclasses[1], kControlProgId, type_library(),
            [] { return Ref<Dispatch>(make<TestControl>()); } },
    };
    return classes;
}

}

VYN_MODULE_EXPORTS(vyn::host_test::module_classes)
