#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace vyn::widgets {

class Node;

// The children of a node, in order. One child needs no allocation of its own: most nodes that
// have children at all hold just their placeholder.
class NodeList {
public:
    std::size_t size() const noexcept { return m_many.empty() ? (m_one ? 1 : 0) : m_many.size(); }
    bool empty() const noexcept { return size() == 0; }
    Node* operator[](std::size_t position) const noexcept { return begin()[position]; }
    Node* back() const noexcept { return begin()[size() - 1]; }
    Node* const* begin() const noexcept { return m_many.empty() ? &m_one : m_many.data(); }
    Node* const* end() const noexcept { return begin() + size(); }

    void push_back(Node* node)
    {
        if (!m_many.empty())
            m_many.push_back(node);
        else if (!m_one)
            m_one = node;
        else
            m_many = { std::exchange(m_one, nullptr), node };
    }
    void erase(std::size_t position)
    {
        if (m_many.empty())
            m_one = nullptr;
        else
            m_many.erase(m_many.begin() + static_cast<std::ptrdiff_t>(position));
    }
    void clear() noexcept
    {
        m_one = nullptr;
        m_many.clear();
    }

private:
    // The only child while m_many is empty.
    Node* m_one = nullptr;
    std::vector<Node*> m_many;
};

}
