#include "Literals.h"

#include <fmt/format.h>

namespace vyn::codegen {

namespace {

bool is_control(unsigned char c)
{
    return c < 0x20 || c == 0x7F;
}

// Quotes and backslashes escaped, control characters as a three-digit escape in the language's
// base (octal in C++, decimal in Lua; three digits so that a following digit is not taken in).
std::string escaped(StringView text, fmt::format_string<unsigned> control_escape)
{
    std::string result;
    for (char c : to_utf8(text)) {
        auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\')
            result += { '\\', c };
        else if (is_control(byte))
            result += fmt::format(control_escape, unsigned { byte });
        else
            result += c;
    }
    return result;
}

}

std::string cpp_string_literal(StringView text)
{
    return "u\"" + escaped(text, "\\{:03o}") + "\"";
}

std::string lua_string_literal(StringView text)
{
    return "\"" + escaped(text, "\\{:03d}") + "\"";
}

std::string comment_text(StringView text)
{
    return comment_text(to_utf8(text));
}

std::string comment_text(std::string utf8)
{
    for (char& c : utf8) {
        if (c == '\\' || is_control(static_cast<unsigned char>(c)))
            c = '?';
    }
    return utf8;
}

}
