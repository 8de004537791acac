/*
 * Lets callers reach a member by name: the name is looked up in the object's interface
 * description, and property writes go on to invoke under the id found. An unknown name throws
 * before invoke is entered.
 */
#include "vyn/runtime/Dispatch.h"

#include <fmt/format.h>

namespace vyn {

void* Dispatch::query_interface(const Guid& requested) noexcept
{
    if (requested == iid)
        return this;
    return Unknown::query_interface(requested);
}

DispId Dispatch::id_of(std::string_view name) const
{
    if (auto id = interface_info().id_of(name))
        return *id;
    throw Error(errc::member_not_found,
        fmt::format(
            "{}: {} has no member '{}'", standard_message(errc::member_not_found), interface_info().name(), name));
}

void Dispatch::put(std::string_view name, Variant value)
{
    // The span points at the by-value parameter itself, so the single argument lives only as long
    // as this call.
    invoke(id_of(name), InvokeKind::PropertyPut, std::span(&value, 1));
}

void Dispatch::put_ref(std::string_view name, Variant value)
{
    invoke(id_of(name), InvokeKind::PropertyPutRef, std::span(&value, 1));
}

}
