#pragma once

#include "vyn/runtime/Guid.h"
#include "vyn/runtime/Variant.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vyn {

using DispId = std::int32_t;
// The default member of an interface.
inline constexpr DispId kDispIdValue = 0;

enum class InvokeKind : std::uint8_t { Method, PropertyGet, PropertyPut, PropertyPutRef };

// Declared type of a parameter or result. Variant takes any value unconverted.
enum class ValueType : std::uint8_t { Void, Variant, Int16, Int32, Int64, Float32, Float64, Bool, Text, Object };

std::string_view type_name(ValueType type) noexcept;

struct ParamInfo {
    std::string name;
    ValueType type = ValueType::Variant;
    bool by_ref = false;
    bool optional = false;
};

struct MemberInfo {
    std::string name;
    DispId id = 0;
    InvokeKind kind = InvokeKind::Method;
    ValueType result = ValueType::Void;
    std::vector<ParamInfo> params;
    // Further arguments after the declared ones are taken as they are (bind values, say).
    bool varargs = false;
    std::string help;
};

namespace interface_flags {
inline constexpr std::uint8_t dual = 1;
inline constexpr std::uint8_t hidden = 2;
inline constexpr std::uint8_t nonextensible = 4;
inline constexpr std::uint8_t dispatch_only = 8;
}

// The description of one dispatch interface: what dispatch by name and by id works from.
class InterfaceInfo {
public:
    InterfaceInfo(
        std::string name, Guid iid, std::uint8_t flags, std::vector<MemberInfo> members, std::string help = {});

    const std::string& name() const noexcept { return m_name; }
    const Guid& iid() const noexcept { return m_iid; }
    std::uint8_t flags() const noexcept { return m_flags; }
    const std::string& help() const noexcept { return m_help; }
    const std::vector<MemberInfo>& members() const noexcept { return m_members; }

    // The dispatch id of a member name (without regard to case), if there is one.
    std::optional<DispId> id_of(std::string_view name) const noexcept;
    // The position in members() of the member with this id and kind. A method call also finds
    // a property get of the id, and a get a method, as late-bound callers expect. Every call of
    // a member goes through it, so it is one look-up, inline.
    std::optional<std::size_t> find(DispId id, InvokeKind kind) const noexcept
    {
        auto place = place_of(id);
        if (!place)
            return std::nullopt;
        auto found = m_found[*place * kKinds + static_cast<std::size_t>(kind)];
        if (found == kNone)
            return std::nullopt;
        return found;
    }

private:
    std::string m_name;
    Guid m_iid;
    std::uint8_t m_flags;
    std::vector<MemberInfo> m_members;
    std::string m_help;
    static constexpr std::size_t kKinds = 4;
    static constexpr std::uint32_t kNone = UINT32_MAX;
    // Where an id's answers are in m_found, if it has any: its place in m_ids, found by
    // subtraction where the ids follow one another, as they mostly do.
    std::optional<std::size_t> place_of(DispId id) const noexcept
    {
        if (!m_ids_follow_on)
            return searched_place_of(id);
        auto offset = std::int64_t { id } - m_ids.front();
        if (offset < 0 || offset >= std::ssize(m_ids))
            return std::nullopt;
        return static_cast<std::size_t>(offset);
    }
    std::optional<std::size_t> searched_place_of(DispId id) const noexcept;
    void record(std::size_t member);

    // Every member id once, in order, and for each the answer of find for each kind, worked out
    // once, so that a call finds its member in one look-up; kNone where there is none.
    std::vector<DispId> m_ids;
    bool m_ids_follow_on = false;
    std::vector<std::uint32_t> m_found;
};

// Builders of dispatch-table members, each named for the kind of member it declares.
MemberInfo property_get(std::string name, DispId id, ValueType type);
// A put of one value; with InvokeKind::PropertyPutRef, a put by reference.
MemberInfo property_put(std::string name, DispId id, ParamInfo value, InvokeKind kind = InvokeKind::PropertyPut);
MemberInfo method(std::string name, DispId id, ValueType result, std::vector<ParamInfo> params = {});

// Checks the argument count of a call and converts each declared argument to its type in
// place. Raises 450 for a wrong count, 13 or 6 for a value that does not convert.
void prepare_arguments(const MemberInfo& member, std::span<Variant> args);

struct CoClassInfo {
    std::string name;
    Guid clsid;
    bool control = false;
    const InterfaceInfo* default_interface = nullptr;
    const InterfaceInfo* default_source = nullptr;
    std::string help;
};

struct TypeLibraryInfo {
    std::string name;
    Guid id;
    std::uint32_t lcid = 1033;
    std::uint16_t major_version = 1;
    std::uint16_t minor_version = 0;
    std::vector<CoClassInfo> coclasses;
    std::vector<const InterfaceInfo*> interfaces;
    std::string help;
};

// The type library as readable, IDL-like text.
std::string describe(const TypeLibraryInfo& library);

}
