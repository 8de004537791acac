#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vyn {

// An automation string: UTF-16, length-prefixed, may hold any code point (surrogate pairs).
using String = std::u16string;
using StringView = std::u16string_view;

// UTF-8 to UTF-16; invalid UTF-8 raises error 5.
String from_utf8(std::string_view utf8);
// UTF-8 converted to UTF-16 at the end of `text`, in its own buffer where that is large enough;
// invalid UTF-8 raises error 5, after the part before it.
void append_utf8(String& text, std::string_view utf8);
// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string to_utf8(StringView text);

// Upper case by Unicode's full case mapping (ICU, root locale).
String to_upper(StringView text);

// Case-insensitive comparison of automation names (ASCII folding: member names are ASCII).
bool names_equal(std::string_view a, std::string_view b) noexcept;
bool names_equal(StringView a, std::string_view b) noexcept;

// Literal helper: u"..." is already a String; this is for ASCII views known at compile time.
String ascii(std::string_view text);

}
