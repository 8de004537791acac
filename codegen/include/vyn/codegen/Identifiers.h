#pragma once

#include "vyn/runtime/String.h"

#include <initializer_list>
#include <set>
#include <string>
#include <string_view>

namespace vyn::codegen {

// A catalog name made into an identifier that is valid in C++20 and in Lua 5.4 alike, so that
// every variant of the generated code names an argument the same way:
//  1. every character other than an ASCII letter, digit or underscore (a space, a quote, any
//     non-ASCII code point) becomes an underscore;
//  2. a name that does not start with a letter (empty, a digit or an underscore first), or that
//     is a keyword of either language or a macro of the standard headers, gets the prefix "v_";
//  3. runs of underscores become one (C++ reserves names holding a double underscore).
// "EMP ID" -> "EMP_ID", "1ST" -> "v_1ST", "class" -> "v_class", "end" -> "v_end".
std::string safe_identifier(StringView name);

// The identifiers of one generated function or class. A name that another one of the scope
// already has (an earlier argument, or a name the generated code uses itself) gets the suffix
// "_2", "_3", ..., the first one not taken, so distinct catalog names stay distinct.
class IdentifierScope {
public:
    explicit IdentifierScope(std::initializer_list<std::string_view> reserved);

    std::string add(StringView name);

private:
    std::set<std::string, std::less<>> m_taken;
};

}
