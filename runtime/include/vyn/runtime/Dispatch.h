#pragma once

#include "vyn/runtime/Error.h"
#include "vyn/runtime/TypeInfo.h"
#include "vyn/runtime/Unknown.h"
#include "vyn/runtime/Variant.h"

#include <array>
#include <span>
#include <string_view>
#include <vector>

namespace vyn {

// An object reached by automation: members by name or by dispatch id.
class Dispatch : public Unknown {
public:
    static constexpr Guid iid = Guid::literal("{00020400-0000-0000-c000-000000000046}");

    virtual const InterfaceInfo& interface_info() const = 0;
    // Runs member `id` as `kind` with `args` in order (for a put, the value comes last). Checks
    // and converts the arguments first (prepare_arguments); by-reference arguments are written
    // back into `args`. Raises 438 when the object has no such member.
    virtual Variant invoke(DispId id, InvokeKind kind, std::span<Variant> args) = 0;

    void* query_interface(const Guid& iid) noexcept override;

    // Late-bound use by name; raises 438 for a name the object does not have.
    DispId id_of(std::string_view name) const;
    template<class... Values>
    Variant call(std::string_view name, Values... args)
    {
        std::array<Variant, sizeof...(Values)> values { Variant(std::move(args))... };
        return invoke(id_of(name), InvokeKind::Method, values);
    }
    template<class... Values>
    Variant get(std::string_view name, Values... args)
    {
        std::array<Variant, sizeof...(Values)> values { Variant(std::move(args))... };
        return invoke(id_of(name), InvokeKind::PropertyGet, values);
    }
    void put(std::string_view name, Variant value);
    void put_ref(std::string_view name, Variant value);
};

// The arguments of one call, already converted to their declared types.
class Arguments {
public:
    explicit Arguments(std::span<Variant> values) noexcept
        : m_values(values)
    {
    }

    std::size_t size() const noexcept { return m_values.size(); }
    Variant& operator[](std::size_t i) const { return m_values[i]; }
    std::span<Variant> from(std::size_t first) const { return m_values.subspan(first); }

    std::int16_t int16(std::size_t i) const { return m_values[i].to_int16(); }
    std::int32_t int32(std::size_t i) const { return m_values[i].to_int32(); }
    bool boolean(std::size_t i) const { return m_values[i].to_bool(); }
    String string(std::size_t i) const { return m_values[i].to_string(); }
    Ref<Dispatch> object(std::size_t i) const { return m_values[i].to_object(); }

private:
    std::span<Variant> m_values;
};

// The members of a dispatch class: its interface description and one handler per member.
template<class Self>
class DispatchTable {
public:
    using Handler = Variant (*)(Self&, const Arguments&);
    struct Entry {
        MemberInfo member;
        Handler handler;
    };

    DispatchTable(std::string name, Guid iid, std::uint8_t flags, std::vector<Entry> entries, std::string help = {})
        : m_info(std::move(name), iid, flags, members_of(entries), std::move(help))
        , m_handlers(handlers_of(entries))
    {
    }

    const InterfaceInfo& info() const noexcept { return m_info; }

    Variant invoke(Self& self, DispId id, InvokeKind kind, std::span<Variant> args) const
    {
        auto index = m_info.find(id, kind);
        if (!index)
            throw Error(errc::member_not_found);
        prepare_arguments(m_info.members()[*index], args);
        return m_handlers[*index](self, Arguments(args));
    }

private:
    static std::vector<MemberInfo> members_of(const std::vector<Entry>& entries)
    {
        std::vector<MemberInfo> members;
        members.reserve(entries.size());
        for (const auto& entry : entries)
            members.push_back(entry.member);
        return members;
    }
    static std::vector<Handler> handlers_of(const std::vector<Entry>& entries)
    {
        std::vector<Handler> handlers;
        handlers.reserve(entries.size());
        for (const auto& entry : entries)
            handlers.push_back(entry.handler);
        return handlers;
    }

    InterfaceInfo m_info;
    std::vector<Handler> m_handlers;
};

// Base of a class whose members are given by `static const DispatchTable<Self>& dispatch_table()`.
template<class Self>
class DispatchObject : public Dispatch {
public:
    const InterfaceInfo& interface_info() const override { return Self::dispatch_table().info(); }
    Variant invoke(DispId id, InvokeKind kind, std::span<Variant> args) override
    {
        return Self::dispatch_table().invoke(static_cast<Self&>(*this), id, kind, args);
    }
};

}
