#pragma once

#include "vyn/runtime/Variant.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace tarvex::backend {

// The cells of rows, row after row. A cell let go of stays behind the used ones with its text's
// buffer and is written again as the next cell, so that reading one batch of rows after another
// allocates for a text only when it outgrows the one before it.
class CellBuffer {
public:
    std::size_t size() const noexcept { return m_used; }
    vyn::Variant& operator[](std::size_t index) noexcept { return m_cells[index]; }
    const vyn::Variant& operator[](std::size_t index) const noexcept { return m_cells[index]; }

    // The next cell to write, after the used ones: one let go of before, where there is one, with
    // its old value still in it.
    vyn::Variant& next()
    {
        if (m_used == m_cells.size())
            m_cells.emplace_back();
        return m_cells[m_used++];
    }
    void push_back(vyn::Variant value) { next() = std::move(value); }

    // Lets go of the cells from `size` on.
    void truncate(std::size_t size) noexcept { m_used = std::min(size, m_used); }
    // Lets go of the first `count` cells; the cells after them move to the front.
    void drop_front(std::size_t count)
    {
        count = std::min(count, m_used);
        std::rotate(m_cells.begin(), m_cells.begin() + static_cast<std::ptrdiff_t>(count),
            m_cells.begin() + static_cast<std::ptrdiff_t>(m_used));
        m_used -= count;
    }

    // The used cells, taken out; the buffer is empty afterwards.
    std::vector<vyn::Variant> take() &&
    {
        m_cells.resize(m_used);
        m_used = 0;
        return std::move(m_cells);
    }

private:
    std::vector<vyn::Variant> m_cells;
    std::size_t m_used = 0;
};

}
