#pragma once

// Description objects: what Describe tells about a schema object, as attributes by name; lists of
// descriptions (subprograms, arguments) with their entries.

#include "ServerObject.h"
#include "tarvex/engine/Connection.h"
#include "vyn/runtime/String.h"

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace tarvex::server {

class Attribute final : public ServerObject<Attribute> {
public:
    Attribute(std::shared_ptr<ErrorLog> log, vyn::String name, vyn::Variant value);
    static const vyn::DispatchTable<Attribute>& dispatch_table();

    const vyn::String& name() const noexcept { return m_name; }
    const vyn::Variant& value() const noexcept { return m_value; }

private:
    vyn::String m_name;
    vyn::Variant m_value;
};

class Description final : public ServerObject<Description> {
public:
    Description(std::shared_ptr<ErrorLog> log, std::int32_t type, std::vector<vyn::Ref<Attribute>> attributes);
    static const vyn::DispatchTable<Description>& dispatch_table();

    std::int32_t type() const noexcept { return m_type; }
    // The attribute of a name, without regard to ASCII case; raises unknown_attribute.
    const vyn::Ref<Attribute>& attribute(const vyn::String& name) const;

private:
    std::int32_t m_type = 0;
    std::vector<vyn::Ref<Attribute>> m_attributes;
};

class ListEntry final : public ServerObject<ListEntry> {
public:
    // Makes the descriptions of a list's entries, each by its position when it is first asked for:
    // one maker for the list, so that an entry not yet asked for holds no more than its name.
    class Maker {
    public:
        virtual ~Maker() = default;
        virtual vyn::Ref<Description> make(std::size_t position) const = 0;
    };

    ListEntry(std::shared_ptr<ErrorLog> log, vyn::String name, vyn::Ref<Description> value);
    ListEntry(
        std::shared_ptr<ErrorLog> log, vyn::String name, std::shared_ptr<const Maker> maker, std::size_t position);
    static const vyn::DispatchTable<ListEntry>& dispatch_table();

    const vyn::String& name() const noexcept { return m_name; }
    const vyn::Ref<Description>& value();

private:
    vyn::String m_name;
    vyn::Ref<Description> m_value;
    std::shared_ptr<const Maker> m_maker;
    std::size_t m_position = 0;
};

class DescriptionList final : public ServerObject<DescriptionList> {
public:
    DescriptionList(std::shared_ptr<ErrorLog> log, std::vector<vyn::Ref<ListEntry>> entries);
    static const vyn::DispatchTable<DescriptionList>& dispatch_table();

    std::int32_t count() const noexcept { return static_cast<std::int32_t>(m_entries.size()); }
    // The entry at a position from 0; raises 9 outside 0 to count() - 1.
    const vyn::Ref<ListEntry>& entry(std::int32_t position) const;

private:
    std::vector<vyn::Ref<ListEntry>> m_entries;
};

// The description of what Describe found. A package's subprograms are described when a caller
// first asks for one: a browser lists thousands of them by name and opens a few.
vyn::Ref<Description> describe(const std::shared_ptr<ErrorLog>& log, backend::ObjectDescription object);

}
