#include "NodePool.h"

#include <mutex>
#include <new>
#include <vector>

namespace vyn::widgets {

namespace {

constexpr std::size_t kBlocksPerChunk = 256;

// A block on a free list stays poisoned, so that the sanitizer still reports a node used after
// its release.
void poison(void* block, std::size_t size) noexcept
{
#if defined(__SANITIZE_ADDRESS__)
    ASAN_POISON_MEMORY_REGION(block, size);
#else
    (void)block;
    (void)size;
#endif
}

// Every chunk stays reachable: nodes may outlive any tree and any thread.
void keep_chunk(void* chunk)
{
    static std::mutex guard;
    static auto* chunks = new std::vector<void*>;
    std::lock_guard lock(guard);
    chunks->push_back(chunk);
}

}

constinit thread_local NodePool::FreeBlock* NodePool::t_free = nullptr;

NodePool::FreeBlock* NodePool::refill(std::size_t size)
{
    std::size_t bytes = kBlocksPerChunk * size;
    auto* chunk = static_cast<std::byte*>(::operator new(bytes));
    keep_chunk(chunk);
    for (std::size_t block = kBlocksPerChunk; block > 0; --block)
        give_back(chunk + (block - 1) * size, size);
    return t_free;
}

void NodePool::give_back(void* block, std::size_t size) noexcept
{
    t_free = ::new (block) FreeBlock { t_free };
    poison(block, size);
}

}
