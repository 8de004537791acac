/*
 * Describes the two test classes and offers them to the module loader. type_library holds the
 * static description, and module_classes pairs each class in it with a program id and a function
 * that creates a new object. The export macro at the end is given module_classes as the source of
 * that list.
 */
#include "TestObjects.h"

namespace vyn::host_test {

namespace {

const TypeLibraryInfo& type_library()
{
    static const TypeLibraryInfo library { .name = "VynHostTest", .id = Guid::literal("{5d0c1e7a-2b43-4f19-9c8e-71a2b3c4d5f2}"), .coclasses = {
            CoClassInfo { .name = "Thing", .clsid = Guid::literal("{5d0c1e7a-2b43-4f19-9c8e-71a2b3c4d5f0}"), .default_interface = &Thing::dispatch_table().info(), .help = "An object with every kind of member" },
            CoClassInfo { .name = "Control", .clsid = Guid::literal("{5d0c1e7a-2b43-4f19-9c8e-71a2b3c4d5f1}"), .control = true, .default_interface = &TestControl::dispatch_table().info(), .default_source = &test_control_events(), .help = "A control with a tree" },
        }, .interfaces = { &Thing::dispatch_table().info(), &TestControl::dispatch_table().info(), &test_control_events() }, .help = "Test classes of the script host" };
    return library;
}

}

std::span<const ModuleClass> module_classes()
{
    // The numbers refer to positions in coclasses, so reordering that list would pair a class with
    // the wrong factory. The array is static because the returned span does not own it.
    static const ModuleClass classes[] = {
        { type_library().coclasses[0], kThingProgId, type_library(), [] { return Ref<Dispatch>(make<Thing>()); } },
        { type_library().coclasses[1], kControlProgId, type_library(),
            [] { return Ref<Dispatch>(make<TestControl>()); } },
    };
    return classes;
}

}

VYN_MODULE_EXPORTS(vyn::host_test::module_classes)
