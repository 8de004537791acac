/*
 * Keeps named values in a flat list searched from the front by exact key, and holds no entry for a
 * value written equal to its default, so a read falls back on the default its caller passes.
 */
#include "vyn/framework/PropertyBag.h"

#include "vyn/framework/Font.h"

#include <algorithm>

namespace vyn {

MemoryPropertyBag::MemoryPropertyBag(std::vector<Entry> entries)
    : m_entries(std::move(entries))
{
}

Variant MemoryPropertyBag::read(std::string_view key, const Variant& default_value)
{
    auto found = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.first == key; });
    return found == m_entries.end() ? default_value : found->second;
}

void MemoryPropertyBag::write(std::string_view key, const Variant& value, const Variant& default_value)
{
    auto found = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.first == key; });
    // Writing the default removes the entry: contains then reports false for that key, and a later
    // read may return a different default if it is given one.
    if (bag_values_equal(value, default_value)) {
        if (found != m_entries.end())
            m_entries.erase(found);
        return;
    }
    if (found != m_entries.end())
        found->second = value;
    else
        m_entries.emplace_back(std::string(key), value);
}

bool MemoryPropertyBag::contains(std::string_view key) const noexcept
{
    return std::any_of(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.first == key; });
}

}
