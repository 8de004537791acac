#pragma once

#include "vyn/runtime/Dispatch.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace vyn::host {

// How a script reaches one member name of an interface.
struct MemberUse {
    DispId id = 0;
    // Set for a method or a property get that takes parameters: `obj.Name` is then a callable
    // bound member run with this kind. Unset: `obj.Name` reads the property.
    std::optional<InvokeKind> call;
    // A put of an object value goes by reference.
    bool put_by_reference = false;
};

// What member names stand for, looked up once per interface and name. Type descriptions are
// static in their modules, which stay loaded for the life of the process.
class MemberCache {
public:
    // Raises errc::member_not_found when the object has no member of that name.
    const MemberUse& use(const Dispatch& object, std::string_view name);

    static MemberUse use_of(const InterfaceInfo& info, std::string_view name);

private:
    struct Entry {
        // A member of the name, to check that the entry still describes the interface.
        std::size_t position = 0;
        MemberUse use;
    };
    std::map<std::pair<const InterfaceInfo*, std::string>, Entry> m_entries;
};

}
