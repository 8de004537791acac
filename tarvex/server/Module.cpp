/*
 * Describes the server's type library and its one creatable class to the runtime and exports them
 * as a module. A client creates a session through the class entry; the other interfaces are listed
 * for their type information and have no class entry here.
 */
#include "vyn/runtime/Module.h"
#include "Database.h"
#include "Description.h"
#include "Dynaset.h"
#include "Session.h"
#include "ValueList.h"
#include "tarvex/Server.h"

namespace tarvex::server {

namespace {

const vyn::TypeLibraryInfo& type_library()
{
    // Built on the first call, not as a global, because globals of different source files are
    // initialised in no fixed order.
    static const vyn::TypeLibraryInfo library { .name = std::string(kLibraryName), .id = vyn::Guid::literal("{7a1d5c30-4e2b-4c8f-9b61-3f0e2d9a7c1f}"), .coclasses = {
            vyn::CoClassInfo { .name = std::string(kSessionClassName), .clsid = kSessionClsid, .default_interface = &Session::dispatch_table().info(), .help = "A session of the Tarvex database objects server" },
        }, .interfaces = { &Session::dispatch_table().info(), &Database::dispatch_table().info(), &Dynaset::dispatch_table().info(),
            &Fields::dispatch_table().info(), &Field::dispatch_table().info(), &Description::dispatch_table().info(),
            &Attribute::dispatch_table().info(), &DescriptionList::dispatch_table().info(),
            &ListEntry::dispatch_table().info(), &ValueList::dispatch_table().info() }, .help = "Tarvex database objects server" };
    return library;
}

}

std::span<const vyn::ModuleClass> module_classes()
{
    // Each call of the factory makes a new session, and so a new error log.
    static const vyn::ModuleClass classes[] = {
        { type_library().coclasses[0], kSessionProgId, type_library(),
            [] { return vyn::Ref<vyn::Dispatch>(vyn::make<Session>()); } },
    };
    return classes;
}

}

VYN_MODULE_EXPORTS(tarvex::server::module_classes)
