#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vyn::widgets {

// Positions among slots that are only ever appended or emptied: the 1-based position of a live
// slot is the number of live slots up to it. A Fenwick tree over the slots, so that appending,
// emptying, the position of a slot and the slot at a position each cost O(log n), and a removal
// never renumbers what follows it.
class PositionIndex {
public:
    // Appends a live slot and returns its number (0-based).
    std::size_t append();
    // Empties a live slot.
    void erase(std::size_t slot) noexcept;
    // Starts again with `live` live slots and no empty one.
    void reset(std::size_t live);

    std::size_t live() const noexcept { return m_live; }
    std::size_t slot_count() const noexcept { return m_tree.size() - 1; }
    // The position of a live slot.
    std::size_t position(std::size_t slot) const noexcept;
    // The slot at a position from 1 to live().
    std::size_t slot_at(std::size_t position) const noexcept;

private:
    std::size_t prefix(std::size_t end) const noexcept;

    // m_tree[i], 1-based, counts the live slots in (i - lowbit(i), i]; m_tree[0] is unused.
    std::vector<std::int32_t> m_tree = { 0 };
    std::size_t m_live = 0;
};

}
