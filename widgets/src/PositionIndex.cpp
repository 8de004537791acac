/*
 * Converts between slots and their rank among live slots with a Fenwick tree: entry i counts the
 * live slots among the lowbit(i) slots ending at i. A reset makes every slot live, and erasures
 * then lower the counts.
 */
#include "vyn/widgets/PositionIndex.h"

#include <bit>

namespace vyn::widgets {

// The slot must still be live; a second erase would count it out twice.
void PositionIndex::erase(std::size_t slot) noexcept
{
    for (std::size_t i = slot + 1; i < m_tree.size(); i += lowbit(i))
        --m_tree[i];
    --m_live;
}

void PositionIndex::reset(std::size_t live)
{
    m_tree.resize(live + 1);
    for (std::size_t i = 1; i <= live; ++i)
        m_tree[i] = static_cast<std::int32_t>(lowbit(i));
    m_live = live;
}

std::size_t PositionIndex::position(std::size_t slot) const noexcept
{
    return prefix(slot + 1);
}

// Descends from the largest power of two: each step skips a block that ends before the position.
std::size_t PositionIndex::slot_at(std::size_t position) const noexcept
{
    // Positions start at 1, slots at 0. After reset(5) and erase(1), position 2 gives slot 2.
    std::size_t found = 0;
    auto remaining = static_cast<std::int64_t>(position);
    for (std::size_t step = std::bit_floor(slot_count()); step > 0; step /= 2) {
        std::size_t next = found + step;
        if (next <= slot_count() && m_tree[next] < remaining) {
            found = next;
            remaining -= m_tree[next];
        }
    }
    return found;
}

std::size_t PositionIndex::prefix(std::size_t end) const noexcept
{
    std::size_t sum = 0;
    for (std::size_t i = end; i > 0; i -= lowbit(i))
        sum += static_cast<std::size_t>(m_tree[i]);
    return sum;
}

}
