#pragma once

#include "vyn/runtime/String.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace vyn::widgets {

// An immutable text that any number of nodes hold at once, or no text at all. A load gives
// thousands of nodes the same image key and tag: each then holds a pointer, not a string of its
// own. Counted without atomics, like the nodes: a tree and its nodes belong to one thread.
class SharedText {
public:
    SharedText() noexcept = default;
    explicit SharedText(String text)
        : m_block(new Block { 1, std::move(text) })
    {
    }
    SharedText(const SharedText& other) noexcept
        : m_block(other.m_block)
    {
        if (m_block)
            ++m_block->holders;
    }
    SharedText(SharedText&& other) noexcept
        : m_block(std::exchange(other.m_block, nullptr))
    {
    }
    SharedText& operator=(SharedText other) noexcept
    {
        std::swap(m_block, other.m_block);
        return *this;
    }
    ~SharedText()
    {
        if (m_block && --m_block->holders == 0)
            delete m_block;
    }

    bool has_value() const noexcept { return m_block != nullptr; }
    // The text; only when has_value().
    const String& operator*() const noexcept { return m_block->text; }
    // Whether a text is held and equals `text`.
    bool holds(StringView text) const noexcept
    {
        return m_block && m_block->text.size() == text.size()
            && std::equal(text.begin(), text.end(), m_block->text.begin());
    }

private:
    struct Block {
        std::uint32_t holders;
        String text;
    };

    Block* m_block = nullptr;
};

}
