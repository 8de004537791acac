/*
 * Resolves a member name to the way a script uses it and remembers the answer. An entry is keyed
 * by the interface description's address and the lower-cased name, and is checked against the
 * description before it is reused.
 */
#include "vyn/host/MemberCache.h"

#include <cctype>

namespace vyn::host {

namespace {

std::string folded(std::string_view name)
{
    std::string key(name);
    // std::tolower is undefined for negative values, which a plain char may hold, hence the cast.
    for (char& c : key)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

std::optional<std::size_t> position_of(const InterfaceInfo& info, std::string_view name)
{
    const auto& members = info.members();
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (names_equal(members[i].name, name))
            return i;
    }
    return std::nullopt;
}

bool takes_parameters(const MemberInfo& member)
{
    return !member.params.empty() || member.varargs;
}

}

MemberUse MemberCache::use_of(const InterfaceInfo& info, std::string_view name)
{
    MemberUse use;
    // Looks at every member of the name, since get, put and put-by-reference are separate entries.
    // A method wins over a getter with parameters in either order; the id is that of the last
    // match.
    for (const auto& member : info.members()) {
        if (!names_equal(member.name, name))
            continue;
        use.id = member.id;
        if (member.kind == InvokeKind::Method)
            use.call = InvokeKind::Method;
        else if (member.kind == InvokeKind::PropertyGet && takes_parameters(member) && !use.call)
            use.call = InvokeKind::PropertyGet;
        else if (member.kind == InvokeKind::PropertyPutRef)
            use.put_by_reference = true;
    }
    return use;
}

const MemberUse& MemberCache::use(const Dispatch& object, std::string_view name)
{
    const auto& info = object.interface_info();
    auto key = std::make_pair(&info, folded(name));
    if (auto found = m_entries.find(key); found != m_entries.end()) {
        const auto& members = info.members();
        auto& entry = found->second;
        if (entry.position < members.size() && names_equal(members[entry.position].name, name))
            return entry.use;
        m_entries.erase(found);
    }
    // Must come before position_of, whose empty result would make value() throw
    // std::bad_optional_access instead.
    object.id_of(name); // raises the standard error for a name the object lacks
    Entry entry { position_of(info, name).value(), use_of(info, name) };
    // Map entries do not move, so the returned reference holds until this entry is erased.
    return m_entries.emplace(std::move(key), entry).first->second.use;
}

}
