#include "vyn/runtime/TypeInfo.h"

#include "vyn/runtime/Error.h"

#include <fmt/format.h>

#include <algorithm>

namespace vyn {

std::string_view type_name(ValueType type) noexcept
{
    switch (type) {
    case ValueType::Void:
        return "void";
    case ValueType::Variant:
        return "VARIANT";
    case ValueType::Int16:
        return "short";
    case ValueType::Int32:
        return "long";
    case ValueType::Int64:
        return "int64";
    case ValueType::Float32:
        return "single";
    case ValueType::Float64:
        return "double";
    case ValueType::Bool:
        return "VARIANT_BOOL";
    case ValueType::Text:
        return "BSTR";
    case ValueType::Object:
        return "IDispatch*";
    }
    // Reached only by a value that has no case above.
    return "?";
}

InterfaceInfo::InterfaceInfo(
    std::string name, Guid iid, std::uint8_t flags, std::vector<MemberInfo> members, std::string help)
    : m_name(std::move(name))
    , m_iid(iid)
    , m_flags(flags)
    , m_members(std::move(members))
    , m_help(std::move(help))
{
    for (const auto& member : m_members)
        m_ids.push_back(member.id);
    std::sort(m_ids.begin(), m_ids.end());
    m_ids.erase(std::unique(m_ids.begin(), m_ids.end()), m_ids.end());
    m_ids_follow_on = !m_ids.empty() && std::int64_t { m_ids.back() } - m_ids.front() + 1 == std::ssize(m_ids);
    m_found.assign(m_ids.size() * kKinds, kNone);
    for (std::size_t i = m_members.size(); i-- > 0;)
        record(i);
}

namespace {

bool readable(InvokeKind kind)
{
    return kind == InvokeKind::Method || kind == InvokeKind::PropertyGet;
}

}

// Makes member i the answer for its own kind, and for a method call or a get that nothing of
// that kind answers. Members are recorded from the last to the first, so that of several the
// first wins.
void InterfaceInfo::record(std::size_t i)
{
    const auto& member = m_members[i];
    auto* answers = &m_found[*place_of(member.id) * kKinds];
    auto answer = [&](InvokeKind kind) -> std::uint32_t& { return answers[static_cast<std::size_t>(kind)]; };
    answer(member.kind) = static_cast<std::uint32_t>(i);
    if (!readable(member.kind))
        return;
    for (auto kind : { InvokeKind::Method, InvokeKind::PropertyGet }) {
        auto& found = answer(kind);
        if (found == kNone || m_members[found].kind != kind)
            found = static_cast<std::uint32_t>(i);
    }
}

std::optional<std::size_t> InterfaceInfo::searched_place_of(DispId id) const noexcept
{
    auto found = std::lower_bound(m_ids.begin(), m_ids.end(), id);
    if (found == m_ids.end() || *found != id)
        return std::nullopt;
    return static_cast<std::size_t>(found - m_ids.begin());
}

std::optional<DispId> InterfaceInfo::id_of(std::string_view name) const noexcept
{
    // A property may have separate entries for reading and writing. The first one whose name
    // matches supplies the id, so entries under one name are expected to share it. Case is ignored
    // for ASCII letters.
    for (const auto& member : m_members) {
        if (names_equal(member.name, name))
            return member.id;
    }
    return std::nullopt;
}

namespace {

// Maps a declared type to the one a Variant must hold. An empty result means that no conversion
// applies, as for a Variant parameter, which takes its argument unchanged.
std::optional<VarType> storage_of(ValueType type)
{
    switch (type) {
    case ValueType::Int16:
        return VarType::Int16;
    case ValueType::Int32:
        return VarType::Int32;
    case ValueType::Int64:
        return VarType::Int64;
    case ValueType::Float32:
        return VarType::Float32;
    case ValueType::Float64:
        return VarType::Float64;
    case ValueType::Bool:
        return VarType::Bool;
    case ValueType::Text:
        return VarType::Text;
    case ValueType::Object:
        return VarType::Object;
    case ValueType::Void:
    case ValueType::Variant:
        return std::nullopt;
    }
    return std::nullopt;
}

}

MemberInfo property_get(std::string name, DispId id, ValueType type)
{
    // Fields not named here keep their defaults, so a getter built this way takes no parameters.
    return { .name = std::move(name), .id = id, .kind = InvokeKind::PropertyGet, .result = type };
}

// The new value is the setter's only parameter and nothing is returned; kind tells a plain put
// from a put by reference.
MemberInfo property_put(std::string name, DispId id, ParamInfo value, InvokeKind kind)
{
    return {
        .name = std::move(name), .id = id, .kind = kind, .result = ValueType::Void, .params = { std::move(value) }
    };
}

MemberInfo method(std::string name, DispId id, ValueType result, std::vector<ParamInfo> params)
{
    return {
        .name = std::move(name), .id = id, .kind = InvokeKind::Method, .result = result, .params = std::move(params)
    };
}

// Call this before the member's code reads the arguments. It changes them in place, so if a
// conversion throws, those before it have already been converted.
void prepare_arguments(const MemberInfo& member, std::span<Variant> args)
{
    std::size_t required = 0;
    for (const auto& param : member.params) {
        if (!param.optional)
            ++required;
    }
    // With one required and one optional parameter, 1 or 2 arguments pass; with varargs, 1 or more
    // do.
    if (args.size() < required || (!member.varargs && args.size() > member.params.size()))
        throw Error(errc::wrong_argument_count);
    // Stops at the shorter of the two lists: omitted optional parameters are not filled in, and
    // extra varargs keep the type they came with.
    for (std::size_t i = 0; i < member.params.size() && i < args.size(); ++i) {
        auto target = storage_of(member.params[i].type);
        if (target && args[i].type() != *target)
            args[i] = args[i].converted_to(*target);
    }
}

namespace {

std::string attributes_of(const InterfaceInfo& info)
{
    // The hyphenated digits of a GUID take 36 characters; starting at 1 skips the character that
    // to_string puts in front of them.
    std::string text = fmt::format("uuid({})", info.iid().to_string().substr(1, 36));
    if (info.flags() & interface_flags::dual)
        text += ", dual";
    if (info.flags() & interface_flags::hidden)
        text += ", hidden";
    if (info.flags() & interface_flags::nonextensible)
        text += ", nonextensible";
    if (!info.help().empty())
        text += fmt::format(", helpstring(\"{}\")", info.help());
    return text;
}

// The results start with a comma because they follow the id inside the same brackets; a method
// needs no attribute and adds nothing.
std::string_view kind_attribute(InvokeKind kind)
{
    switch (kind) {
    case InvokeKind::Method:
        return "";
    case InvokeKind::PropertyGet:
        return ", propget";
    case InvokeKind::PropertyPut:
        return ", propput";
    case InvokeKind::PropertyPutRef:
        return ", propputref";
    }
    return "";
}

std::string describe_member(const MemberInfo& member)
{
    std::string params;
    for (const auto& param : member.params) {
        if (!params.empty())
            params += ", ";
        // An optional Int32 passed by reference and named count comes out as "[in, out, optional]
        // long* count".
        params += fmt::format("[{}{}] {}{} {}", param.by_ref ? "in, out" : "in", param.optional ? ", optional" : "",
            type_name(param.type), param.by_ref ? "*" : "", param.name);
    }
    if (member.varargs)
        params += params.empty() ? "..." : ", ...";
    std::string help = member.help.empty() ? "" : fmt::format(", helpstring(\"{}\")", member.help);
    // A getter Count with id 3, type Int32 and no help text prints as "[id(3), propget] long
    // Count();".
    return fmt::format("        [id({}){}{}] {} {}({});\n", member.id, kind_attribute(member.kind), help,
        type_name(member.result), member.name, params);
}

std::string describe_interface(const InterfaceInfo& info)
{
    std::string keyword = (info.flags() & interface_flags::dispatch_only) ? "dispinterface" : "interface";
    // Doubled braces are fmt's escape for a single literal one; the closing brace below is plain
    // text and is not doubled.
    std::string text = fmt::format("    [{}]\n    {} {} {{\n", attributes_of(info), keyword, info.name());
    for (const auto& member : info.members())
        text += describe_member(member);
    return text + "    };\n\n";
}

std::string describe_coclass(const CoClassInfo& coclass)
{
    std::string text = fmt::format("    [uuid({}){}]\n    coclass {} {{\n", coclass.clsid.to_string().substr(1, 36),
        coclass.control ? ", control" : "", coclass.name);
    // Either interface pointer may be null, and its line is then left out.
    if (coclass.default_interface)
        text += fmt::format("        [default] interface {};\n", coclass.default_interface->name());
    if (coclass.default_source)
        text += fmt::format("        [default, source] dispinterface {};\n", coclass.default_source->name());
    return text + "    };\n\n";
}

}

std::string describe(const TypeLibraryInfo& library)
{
    std::string text = fmt::format("[uuid({}), version({}.{}), lcid({})]\nlibrary {} {{\n",
        library.id.to_string().substr(1, 36), library.major_version, library.minor_version, library.lcid, library.name);
    // Interfaces are printed before the coclasses, which refer to them by name.
    for (const auto* info : library.interfaces)
        text += describe_interface(*info);
    for (const auto& coclass : library.coclasses)
        text += describe_coclass(coclass);
    return text + "};\n";
}

}
