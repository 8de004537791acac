#pragma once

#include "ServerObject.h"

#include <vector>

namespace tarvex::server {

// The values a procedure call gives back, one an argument in order: Count, and the default member
// by position from 0.
class ValueList final : public ServerObject<ValueList> {
public:
    ValueList(std::shared_ptr<ErrorLog> log, std::vector<vyn::Variant> values);
    static const vyn::DispatchTable<ValueList>& dispatch_table();

    std::int32_t count() const noexcept { return static_cast<std::int32_t>(m_values.size()); }
    // The value at a position from 0; raises 9 outside 0 to count() - 1.
    const vyn::Variant& item(std::int32_t position) const;

private:
    std::vector<vyn::Variant> m_values;
};

}
