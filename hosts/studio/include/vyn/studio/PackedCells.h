#pragma once

#include "vyn/runtime/Variant.h"

#include <QVariant>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vyn::studio {

// The cells of a result, row after row, held compactly: sixteen bytes a cell and a text's
// characters in one shared buffer, instead of a QVariant (and a string block of its own) a cell.
// A cell reads back as the QVariant the grid shows: an invalid one for Null, a qlonglong, a
// double, a bool or a QString.
class PackedCells {
public:
    void append(const Variant& value);
    // Moves every cell of `more` after these.
    void append(PackedCells&& more);
    void clear();
    // Lets go of the room kept for cells to come.
    void shrink_to_fit();

    std::size_t size() const noexcept { return m_cells.size(); }
    bool empty() const noexcept { return m_cells.empty(); }
    QVariant at(std::size_t index) const;
    // The bytes these cells hold in memory.
    std::size_t bytes() const noexcept;

private:
    enum class Kind : std::uint8_t { Null, Integer, Real, Boolean, Text };
    struct Cell {
        // A number's bits, or where the text starts in m_text.
        std::uint64_t payload = 0;
        std::uint32_t length = 0;
        Kind kind = Kind::Null;
    };

    std::vector<Cell> m_cells;
    std::u16string m_text;
};

}
