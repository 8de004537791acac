#include "vyn/studio/PackedCells.h"

#include <QString>

#include <bit>
#include <limits>
#include <stdexcept>

namespace vyn::studio {

void PackedCells::append(const Variant& value)
{
    Cell cell;
    switch (value.type()) {
    case VarType::Empty:
    case VarType::Null:
        break;
    case VarType::Int16:
    case VarType::Int32:
    case VarType::Int64:
        cell.kind = Kind::Integer;
        cell.payload = static_cast<std::uint64_t>(value.to_int64());
        break;
    case VarType::Float32:
    case VarType::Float64:
        cell.kind = Kind::Real;
        cell.payload = std::bit_cast<std::uint64_t>(value.to_double());
        break;
    case VarType::Bool:
        cell.kind = Kind::Boolean;
        cell.payload = value.to_bool() ? 1 : 0;
        break;
    default: {
        auto text = value.to_string();
        if (text.size() > std::numeric_limits<std::uint32_t>::max())
            throw std::length_error("a text of more than 4 Gi characters does not fit a cell of the grid");
        cell.kind = Kind::Text;
        cell.payload = m_text.size();
        cell.length = static_cast<std::uint32_t>(text.size());
        m_text.append(text.data(), text.size());
    }
    }
    m_cells.push_back(cell);
}

void PackedCells::append(PackedCells&& more)
{
    if (m_cells.empty()) {
        *this = std::move(more);
        return;
    }
    auto shift = m_text.size();
    m_text += more.m_text;
    for (auto cell : more.m_cells) {
        if (cell.kind == Kind::Text)
            cell.payload += shift;
        m_cells.push_back(cell);
    }
    more.clear();
}

void PackedCells::clear()
{
    m_cells = {};
    m_text = {};
}

void PackedCells::shrink_to_fit()
{
    m_cells.shrink_to_fit();
    m_text.shrink_to_fit();
}

QVariant PackedCells::at(std::size_t index) const
{
    const auto& cell = m_cells.at(index);
    switch (cell.kind) {
    case Kind::Null:
        return {};
    case Kind::Integer:
        return QVariant::fromValue<qlonglong>(static_cast<qlonglong>(cell.payload));
    case Kind::Real:
        return std::bit_cast<double>(cell.payload);
    case Kind::Boolean:
        return cell.payload != 0;
    case Kind::Text:
        return QString(
            reinterpret_cast<const QChar*>(m_text.data() + cell.payload), static_cast<qsizetype>(cell.length));
    }
    return {};
}

std::size_t PackedCells::bytes() const noexcept
{
    return m_cells.capacity() * sizeof(Cell) + m_text.capacity() * sizeof(char16_t);
}

}
