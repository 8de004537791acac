#include "vyn/runtime/Dispatch.h"

#include <array>
#include <cstdint>

// Calls HALVO.PAYROLL.RAISE_SALARY through the database's ExecuteSQL, binding every argument in order:
//   EMP_ID in Number
//   PERCENT in Number
// The OUT and IN OUT arguments hold the values the procedure left.
inline void PAYROLL_RAISE_SALARY(vyn::Dispatch& database, double EMP_ID, double PERCENT)
{
    database.call("ExecuteSQL", vyn::Variant(u"CALL HALVO.PAYROLL.RAISE_SALARY(:1, :2)"), vyn::Variant(EMP_ID),
        vyn::Variant(PERCENT));
}
#include "vyn/runtime/Dispatch.h"

#include <array>
#include <cstdint>

// Calls HALVO.PAYROLL.LIST_STAFF through the database's ExecuteSQL, binding every argument in order:
//   DEPT in Varchar2
// The OUT and IN OUT arguments hold the values the procedure left.
inline void PAYROLL_LIST_STAFF(vyn::Dispatch& database, const vyn::String& DEPT)
{
    database.call("ExecuteSQL", vyn::Variant(u"CALL HALVO.PAYROLL.LIST_STAFF(:1)"), vyn::Variant(DEPT));
}
#include "vyn/runtime/Dispatch.h"

#include <array>
#include <cstdint>

// Calls HALVO.PAYROLL.ADJUST_BONUS through the database's ExecuteSQL, binding every argument in order:
//   EMP_ID in Signed Int
//   BONUS in/out Number
//   NOTE out Varchar2
// The OUT and IN OUT arguments hold the values the procedure left.
inline void PAYROLL_ADJUST_BONUS(vyn::Dispatch& database, std::int32_t EMP_ID, double& BONUS, vyn::String& NOTE)
{
    vyn::Variant values = database.call("ExecuteSQL", vyn::Variant(u"CALL HALVO.PAYROLL.ADJUST_BONUS(:1, :2, :3)"),
        vyn::Variant(EMP_ID), vyn::Variant(BONUS), vyn::Variant());
    vyn::Ref<vyn::Dispatch> results = values.to_object();
    if (!results)
        throw vyn::Error(vyn::errc::object_required, "ExecuteSQL returned no values");
    auto value_at = [&results](std::int32_t position) {
        std::array<vyn::Variant, 1> index { vyn::Variant(position) };
        return results->invoke(vyn::kDispIdValue, vyn::InvokeKind::PropertyGet, index);
    };
    BONUS = value_at(1).to_double();
    NOTE = value_at(2).to_string();
}
#include "vyn/runtime/Dispatch.h"

#include <array>
#include <cstdint>

// Calls HALVO.PAYROLL.STAFF_COUNT through the database's ExecuteSQL, binding every argument in order (it has none).
// The OUT and IN OUT arguments hold the values the procedure left.
inline void PAYROLL_STAFF_COUNT(vyn::Dispatch& database)
{
    database.call("ExecuteSQL", vyn::Variant(u"CALL HALVO.PAYROLL.STAFF_COUNT()"));
}
