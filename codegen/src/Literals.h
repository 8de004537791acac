#pragma once

#include "vyn/runtime/String.h"

#include <string>

namespace vyn::codegen {

// The text as a C++ UTF-16 string literal: u"..." (UTF-8 source).
std::string cpp_string_literal(StringView text);
// The text as a Lua string literal: "..." (UTF-8 bytes).
std::string lua_string_literal(StringView text);
// The text as UTF-8 that is safe inside a line comment of either language: control characters
// and backslashes (a backslash at the end of a C++ line would join the next line) become '?'.
std::string comment_text(StringView text);
std::string comment_text(std::string utf8);

}
