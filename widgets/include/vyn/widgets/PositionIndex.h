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
    // Appends a live slot and returns its number (0-based). The new entry counts itself and the
    // slots its block covers: the entries from i - 1 down, each covering its own block, until the
    // block's start. A few steps on average; inline, as a load appends thousands.
    std::size_t append()
    {
        std::size_t i = m_tree.size();
        std::int32_t count = 1;
        for (std::size_t j = i - 1, start = i - lowbit(i); j > start; j -= lowbit(j))
            count += m_tree[j];
        m_tree.push_back(count);
        ++m_live;
        return i - 1;
    }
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
    static std::size_t lowbit(std::size_t i) noexcept { return i & (~i + 1); }
    std::size_t prefix(std::size_t end) const noexcept;

    // m_tree[i], 1-based, counts the live slots in (i - lowbit(i), i]; m_tree[0] is unused.
    std::vector<std::int32_t> m_tree = { 0 };
    std::size_t m_live = 0;
};

}
