#include "control/TypeLibrary.h"
#include "control/VynTreeView.h"

#include "vyn/runtime/Module.h"
#include "vyn/widgets/Bmp.h"
#include "vyn/widgets/ImageList.h"

namespace {

std::span<const vyn::ModuleClass> module_classes()
{
    using namespace vyn::vyntree;
    static const vyn::ModuleClass classes[] = {
        { type_library().coclasses.front(), kProgId, type_library(),
            [] { return vyn::Ref<vyn::Dispatch>(vyn::make<VynTreeView>()); } },
    };
    return classes;
}

}

VYN_MODULE_EXPORTS(module_classes)

// The module's bitmap resources (the toolbox bitmap) as BMP files; returns false for an id the
// module does not carry. The bytes live as long as the module.
extern "C" __attribute__((visibility("default"))) bool VynModuleResource(
    std::int32_t id, const std::uint8_t** data, std::size_t* size)
{
    if (id != vyn::vyntree::kToolboxBitmapResource || !data || !size)
        return false;
    static const std::vector<std::uint8_t> bitmap = vyn::widgets::encode_bmp(vyn::widgets::toolbox_bitmap());
    *data = bitmap.data();
    *size = bitmap.size();
    return true;
}
