#include "NodePool.h"

#include <mutex>
#include <new>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace vyn::widgets {

namespace {

constexpr std::size_t kBlocksPerChunk = 256;

struct FreeBlock {
    FreeBlock* next;
};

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

void unpoison(void* block, std::size_t size) noexcept
{
#if defined(__SANITIZE_ADDRESS__)
    ASAN_UNPOISON_MEMORY_REGION(block, size);
#else
    (void)block;
    (void)size;
#endif
}

// Initial-exec: read at a fixed offset from the thread pointer rather than through a call for
// each node; the one pointer fits the room the loader keeps for libraries opened later.
[[gnu::tls_model("initial-exec")]] thread_local FreeBlock* t_free = nullptr;

// Every chunk stays reachable: nodes may outlive any tree and any thread.
void keep_chunk(void* chunk)
{
    static std::mutex guard;
    static auto* chunks = new std::vector<void*>;
    std::lock_guard lock(guard);
    chunks->push_back(chunk);
}

void add_chunk(std::size_t size)
{
    std::size_t bytes = kBlocksPerChunk * size;
    auto* chunk = static_cast<std::byte*>(::operator new(bytes));
    keep_chunk(chunk);
    for (std::size_t block = kBlocksPerChunk; block > 0; --block)
        NodePool::give_back(chunk + (block - 1) * size, size);
}

}

void* NodePool::take(std::size_t size)
{
    if (!t_free)
        add_chunk(size);
    FreeBlock* block = t_free;
    unpoison(block, size);
    t_free = block->next;
    // A block freed long ago is out of the cache; the next add will want this one.
    for (std::size_t line = 0; t_free && line < size; line += 64)
        __builtin_prefetch(reinterpret_cast<const std::byte*>(t_free) + line, 1);
    return block;
}

void NodePool::give_back(void* block, std::size_t size) noexcept
{
    t_free = ::new (block) FreeBlock { t_free };
    poison(block, size);
}

}
