#pragma once

#include "vyn/runtime/Error.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace vyn::test {

// The number of the runtime error that `call` raised, or 0 when it raised none.
template<class Call>
std::int32_t error_of(Call&& call)
{
    try {
        call();
    } catch (const Error& error) {
        return error.number();
    }
    return 0;
}

// Runs the call and expects the runtime's error with this number; returns its description.
template<class Call>
std::string expect_error(std::int32_t number, Call&& call)
{
    try {
        call();
        ADD_FAILURE() << "no error raised, expected " << number;
    } catch (const Error& error) {
        EXPECT_EQ(error.number(), number) << error.what();
        return error.description();
    }
    return {};
}

}
