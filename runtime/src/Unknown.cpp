#include "vyn/runtime/Unknown.h"

#include <atomic>

namespace vyn {

namespace {
// Each object belongs to one thread, but a host may keep objects on more than one (a worker that
// owns the database objects its queries run on), so the count they share is atomic.
std::atomic<std::size_t> g_live_objects = 0;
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
