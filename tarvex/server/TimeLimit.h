#pragma once

// A statement time limit as the automation objects show it: whole milliseconds, 0 for none.

#include <chrono>
#include <cstdint>

namespace tarvex::server {

// Raises invalid_argument for a negative number.
std::chrono::milliseconds time_limit_from(std::int32_t milliseconds);
std::int32_t shown_time_limit(std::chrono::milliseconds limit) noexcept;

}
