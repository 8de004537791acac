/*
 * Turns catalog names into identifiers that the generated C++ and Lua can both use.
 * safe_identifier cleans one name without regard to others; IdentifierScope::add builds on it and
 * keeps names distinct within one scope by remembering those handed out. Since cleaning can map
 * different names to the same text, names that share a scope must go through the same
 * IdentifierScope object.
 */
#include "vyn/codegen/Identifiers.h"

#include <algorithm>
#include <iterator>

namespace vyn::codegen {

namespace {

// Keywords (and alternative tokens) of C++20, reserved words of Lua 5.4, and macros of the
// standard headers that an argument name would collide with.
constexpr std::string_view kReservedWords[] {
    "alignas",
    "alignof",
    "and",
    "and_eq",
    "asm",
    "auto",
    "bitand",
    "bitor",
    "bool",
    "break",
    "case",
    "catch",
    "char",
    "char8_t",
    "char16_t",
    "char32_t",
    "class",
    "compl",
    "concept",
    "const",
    "consteval",
    "constexpr",
    "constinit",
    "const_cast",
    "continue",
    "co_await",
    "co_return",
    "co_yield",
    "decltype",
    "default",
    "delete",
    "do",
    "double",
    "dynamic_cast",
    "else",
    "enum",
    "explicit",
    "export",
    "extern",
    "false",
    "float",
    "for",
    "friend",
    "goto",
    "if",
    "inline",
    "int",
    "long",
    "mutable",
    "namespace",
    "new",
    "noexcept",
    "not",
    "not_eq",
    "nullptr",
    "operator",
    "or",
    "or_eq",
    "private",
    "protected",
    "public",
    "register",
    "reinterpret_cast",
    "requires",
    "return",
    "short",
    "signed",
    "sizeof",
    "static",
    "static_assert",
    "static_cast",
    "struct",
    "switch",
    "template",
    "this",
    "thread_local",
    "throw",
    "true",
    "try",
    "typedef",
    "typeid",
    "typename",
    "union",
    "unsigned",
    "using",
    "virtual",
    "void",
    "volatile",
    "wchar_t",
    "while",
    "xor",
    "xor_eq",
    // Lua only
    "elseif",
    "end",
    "function",
    "in",
    "local",
    "nil",
    "repeat",
    "then",
    "until",
    // macros
    "NULL",
    "EOF",
    "errno",
    "assert",
    "offsetof",
    "stdin",
    "stdout",
    "stderr",
    "linux",
    "unix",
    "EXIT_SUCCESS",
    "EXIT_FAILURE",
    "BUFSIZ",
};

// The comparison is exact and case-sensitive: "end" is reserved, "END" is not.
bool is_reserved(std::string_view word)
{
    return std::ranges::find(kReservedWords, word) != std::end(kReservedWords);
}

// Plain ranges instead of std::isalpha, whose answer depends on the locale and which is undefined
// for most values outside unsigned char.
bool is_ascii_letter(int c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_identifier_char(int c)
{
    return is_ascii_letter(c) || (c >= '0' && c <= '9') || c == '_';
}

bool is_high_surrogate(char16_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}

bool is_low_surrogate(char16_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

// std::unique drops an element only when it and the one kept before it are both underscores, so
// other doubled characters stay: "aa__b" becomes "aa_b".
void collapse_underscores(std::string& text)
{
    auto end = std::unique(text.begin(), text.end(), [](char a, char b) { return a == '_' && b == '_'; });
    text.erase(end, text.end());
}

}

std::string safe_identifier(StringView name)
{
    std::string result;
    for (std::size_t i = 0; i < name.size(); ++i) {
        char16_t c = name[i];
        // The second half of a surrogate pair belongs to the code point already replaced.
        if (i > 0 && is_low_surrogate(c) && is_high_surrogate(name[i - 1]))
            continue;
        // The cast loses nothing, since only ASCII characters pass the test.
        result += is_identifier_char(c) ? static_cast<char>(c) : '_';
    }
    // The prefix makes a name start with a letter and differ from a reserved word: "2nd" becomes
    // v_2nd, "end" becomes v_end, and an empty name becomes "v_".
    if (result.empty() || !is_ascii_letter(result.front()) || is_reserved(result))
        result.insert(0, "v_");
    // Runs after the prefix is added, because the prefix can itself make a double underscore: "_x"
    // becomes "v__x" and then "v_x". C++ reserves identifiers that contain two underscores in a
    // row.
    collapse_underscores(result);
    return result;
}

IdentifierScope::IdentifierScope(std::initializer_list<std::string_view> reserved)
    : m_taken(reserved.begin(), reserved.end())
{
}

std::string IdentifierScope::add(StringView name)
{
    std::string base = safe_identifier(name);
    std::string candidate = base;
    // Counting starts at 2, so a second "p" becomes p_2, or p_3 if p_2 is already taken. The
    // result is recorded below, so that later names avoid it as well.
    for (int suffix = 2; m_taken.contains(candidate); ++suffix)
        candidate = base + "_" + std::to_string(suffix);
    m_taken.insert(candidate);
    return candidate;
}

}
