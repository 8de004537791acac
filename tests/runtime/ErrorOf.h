#pragma once

#include "vyn/runtime/Error.h"

namespace vyn {

// The number of the automation error that `call` raises, or 0 when it raises none.
inline std::int32_t error_of(auto&& call)
{
    try {
        call();
    } catch (const Error& error) {
        return error.number();
    }
    return 0;
}

}
