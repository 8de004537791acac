#pragma once

#include "vyn/runtime/Variant.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vyn {

// Where a control keeps its persisted properties. A write passes the default beside the value
// and stores nothing when they are equal; a read passes the default, which a missing key yields.
class PropertyBag {
public:
    virtual ~PropertyBag() = default;
    virtual Variant read(std::string_view key, const Variant& default_value) = 0;
    virtual void write(std::string_view key, const Variant& value, const Variant& default_value) = 0;
};

// A property bag in memory, keeping keys in the order they were first written.
class MemoryPropertyBag final : public PropertyBag {
public:
    using Entry = std::pair<std::string, Variant>;

    MemoryPropertyBag() = default;
    explicit MemoryPropertyBag(std::vector<Entry> entries);

    Variant read(std::string_view key, const Variant& default_value) override;
    void write(std::string_view key, const Variant& value, const Variant& default_value) override;

    const std::vector<Entry>& entries() const noexcept { return m_entries; }
    bool contains(std::string_view key) const noexcept;

private:
    std::vector<Entry> m_entries;
};

}
