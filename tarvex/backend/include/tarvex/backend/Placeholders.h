#pragma once

#include "tarvex/ServerErrors.h"
#include "tarvex/backend/BackendError.h"

#include <fmt/format.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tarvex::backend {

// Raises bind_mismatch unless the placeholders :1, :2, ... a statement holds (in the order they
// appear, repeats allowed) use every one of `values` and no other.
inline void check_placeholders(const std::vector<int>& placeholders, std::size_t values, std::string_view sql)
{
    std::vector<bool> used(values);
    for (int number : placeholders) {
        if (number < 1 || static_cast<std::size_t>(number) > values)
            throw BackendError(server_error::bind_mismatch,
                fmt::format("placeholder :{} has no value ({} given)", number, values), {}, std::string(sql));
        used[static_cast<std::size_t>(number - 1)] = true;
    }
    for (std::size_t i = 0; i < used.size(); ++i) {
        if (!used[i])
            throw BackendError(server_error::bind_mismatch,
                fmt::format("value {} has no placeholder :{}", i + 1, i + 1), {}, std::string(sql));
    }
}

}
