#include "vyn/widgets/PositionIndex.h"

#include <bit>

namespace vyn::widgets {

namespace {

std::size_t lowbit(std::size_t i) noexcept
{
    return i & (~i + 1);
}

}

// The new entry counts itself and the slots its block covers: the entries from i - 1 down, each
// covering its own block, until the block's start. A few steps on average.
std::size_t PositionIndex::append()
{
    std::size_t i = m_tree.size();
    std::int32_t count = 1;
    for (std::size_t j = i - 1, start = i - lowbit(i); j > start; j -= lowbit(j))
        count += m_tree[j];
    m_tree.push_back(count);
    ++m_live;
    return i - 1;
}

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
