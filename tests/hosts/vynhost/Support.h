#pragma once

#include "vyn/runtime/Error.h"

#include <cstdint>

namespace vyn::host_test {

// The number of the runtime error that `call` raised, or 0 when it raised none.
template<class Call>
std::int32_t error_number(Call call)
{
    try {
        call();
    } catch (const Error& error) {
        return error.number();
    }
    return 0;
}

}
