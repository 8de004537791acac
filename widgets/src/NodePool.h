#pragma once

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace vyn::widgets {

// Blocks of one size for the nodes, cut from chunks that are never given back: a freed block
// goes on the free list of the thread that frees it and the next node that thread adds takes
// it. A load adds thousands of nodes at once, and the general allocator is the larger part of
// what adding one costs.
class NodePool {
public:
    // Inline: a load takes thousands of blocks in a row.
    static void* take(std::size_t size)
    {
        FreeBlock* block = t_free ? t_free : refill(size);
        unpoison(block, size);
        t_free = block->next;
        // A block freed long ago is out of the cache; the next add will want this one.
        for (std::size_t line = 0; t_free && line < size; line += 64)
            __builtin_prefetch(reinterpret_cast<const std::byte*>(t_free) + line, 1);
        return block;
    }
    static void give_back(void* block, std::size_t size) noexcept;

private:
    struct FreeBlock {
        FreeBlock* next;
    };

    // Cuts a new chunk into blocks and returns the free list's first.
    static FreeBlock* refill(std::size_t size);
    static void unpoison(void* block, std::size_t size) noexcept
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
    // Constant-initialized, which spares every other file a check for its initialization.
    [[gnu::tls_model("initial-exec")]] static constinit thread_local FreeBlock* t_free;
};

}
