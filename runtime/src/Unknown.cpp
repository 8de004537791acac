#include "vyn/runtime/Unknown.h"

namespace vyn {

namespace {
// One thread owns every object (the host's user-interface thread), so a plain count suffices.
std::size_t g_live_objects = 0;
}

Unknown::Unknown() noexcept
{
    ++g_live_objects;
}

Unknown::~Unknown()
{
    --g_live_objects;
}

void* Unknown::query_interface(const Guid& iid) noexcept
{
    return iid == kUnknownIid ? this : nullptr;
}

std::size_t Unknown::live_objects() noexcept
{
    return g_live_objects;
}

}
