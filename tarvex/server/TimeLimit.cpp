#include "TimeLimit.h"

#include "vyn/runtime/Error.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

namespace tarvex::server {

std::chrono::milliseconds time_limit_from(std::int32_t milliseconds)
{
    if (milliseconds < 0)
        throw vyn::Error(vyn::errc::invalid_argument,
            fmt::format("{}: a time limit of {} ms (give 0 for none, or a number of milliseconds)",
                vyn::standard_message(vyn::errc::invalid_argument), milliseconds));
    return std::chrono::milliseconds(milliseconds);
}

std::int32_t shown_time_limit(std::chrono::milliseconds limit) noexcept
{
    return static_cast<std::int32_t>(std::min<std::int64_t>(limit.count(), std::numeric_limits<std::int32_t>::max()));
}

}
