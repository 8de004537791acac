#pragma once

#include "vyn/runtime/Error.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vyn::test {

// What an error of type E carried: its number and its text (the runtime error's description,
// a backend error's message).
struct Raised {
    std::int32_t number = 0;
    std::string text;
};

// The error of type E (the runtime's unless given) that `call` raised, or none.
template<class E = Error, class Call>
std::optional<Raised> raised_by(Call&& call)
{
    try {
        call();
    } catch (const E& error) {
        if constexpr (requires { error.description(); })
            return Raised { error.number(), error.description() };
        else
            return Raised { error.number(), error.message() };
    }
    return std::nullopt;
}

// The number of the error that `call` raised, or 0 when it raised none.
template<class E = Error, class Call>
std::int32_t error_of(Call&& call)
{
    auto error = raised_by<E>(call);
    return error ? error->number : 0;
}

// The text of the error that `call` raised, or an empty one when it raised none.
template<class E = Error, class Call>
std::string error_text_of(Call&& call)
{
    auto error = raised_by<E>(call);
    return error ? error->text : std::string();
}

// Runs the call and expects the error with this number and a text; returns the text.
template<class E = Error, class Call>
std::string expect_error(std::int32_t number, Call&& call)
{
    auto error = raised_by<E>(call);
    if (!error) {
        ADD_FAILURE() << "no error raised, expected " << number;
        return {};
    }
    EXPECT_EQ(error->number, number) << error->text;
    EXPECT_FALSE(error->text.empty()) << "error " << number << " without a text";
    return error->text;
}

// The same, and the text holds `part`.
template<class E = Error, class Call>
void expect_error(std::int32_t number, std::string_view part, Call&& call)
{
    auto text = expect_error<E>(number, call);
    EXPECT_NE(text.find(part), std::string::npos) << text;
}

}
