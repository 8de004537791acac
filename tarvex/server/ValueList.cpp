/*
 * Serves a fixed list of values to automation callers. The dispatch table turns a call of Item or
 * Count into the matching method, and a bad position raises an error that ServerObject::invoke
 * records in the shared log before passing it on.
 */
#include "ValueList.h"

#include <fmt/format.h>

namespace tarvex::server {

namespace {
const vyn::Guid kValueListIid = vyn::Guid::literal("{7a1d5c30-4e2b-4c8f-9b61-3f0e2d9a7c1a}");
}

ValueList::ValueList(std::shared_ptr<ErrorLog> log, std::vector<vyn::Variant> values)
    : ServerObject(std::move(log))
    , m_values(std::move(values))
{
}

const vyn::Variant& ValueList::item(std::int32_t position) const
{
    // The sign is checked before the cast to an unsigned index, which would turn -1 into a huge
    // number. With 3 values, positions 0 to 2 pass and 3 raises; an empty list refuses every
    // position.
    if (position < 0 || position >= count())
        throw vyn::Error(vyn::errc::subscript_out_of_range,
            fmt::format("{}: position {} of {} values", vyn::standard_message(vyn::errc::subscript_out_of_range),
                position, count()));
    return m_values[static_cast<std::size_t>(position)];
}

const vyn::DispatchTable<ValueList>& ValueList::dispatch_table()
{
    using T = vyn::ValueType;
    using K = vyn::InvokeKind;
    static const vyn::DispatchTable<ValueList> table("ITvxValueList", kValueListIid, vyn::interface_flags::dual,
        {
            { { .name = "Item",
                  .id = vyn::kDispIdValue,
                  .kind = K::PropertyGet,
                  .result = T::Variant,
                  .params = { { .name = "position", .type = T::Int32 } },
                  .help = "The value at a position from 0" },
                [](ValueList& l, const vyn::Arguments& a) { return l.item(a.int32(0)); } },
            { { .name = "Count", .id = 1, .kind = K::PropertyGet, .result = T::Int32, .help = "The number of values" },
                [](ValueList& l, const vyn::Arguments&) { return vyn::Variant(l.count()); } },
        },
        "The values of a procedure's arguments after a call");
    return table;
}

}
