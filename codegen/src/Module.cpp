/*
 * Offers the generator to hosts as this module's one creatable class, with its ProgID, type
 * library and factory.
 */
#include "vyn/codegen/SPCodeGenerator.h"

#include "vyn/runtime/Module.h"

namespace {

std::span<const vyn::ModuleClass> module_classes()
{
    using namespace vyn::codegen;
    // Static because the returned span only points at the array.
    static const vyn::ModuleClass classes[] = {
        { type_library().coclasses.front(), kProgId, type_library(),
            [] { return vyn::Ref<vyn::Dispatch>(vyn::make<SPCodeGenerator>()); } },
    };
    return classes;
}

}

VYN_MODULE_EXPORTS(module_classes)
