#pragma once

#include <cstddef>

namespace vyn::widgets {

// Blocks of one size for the nodes, cut from chunks that are never given back: a freed block
// goes on the free list of the thread that frees it and the next node that thread adds takes
// it. A load adds thousands of nodes at once, and the general allocator is the larger part of
// what adding one costs.
class NodePool {
public:
    static void* take(std::size_t size);
    static void give_back(void* block, std::size_t size) noexcept;
};

}
