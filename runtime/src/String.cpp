#include "vyn/runtime/String.h"

#include "vyn/runtime/Error.h"

#include <algorithm>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>
#include <utility>

namespace vyn {

void append_utf8(String& text, std::string_view utf8)
{
    auto length = static_cast<std::int32_t>(utf8.size());
    if (std::cmp_not_equal(length, utf8.size()))
        throw Error(errc::invalid_argument, "text too long");
    // Reserved before anything is written, so that no buffer holding part of the text is freed.
    text.reserve(text.size() + utf8.size());
    // Most texts are ASCII, or begin with it: that part is widened in one step, and only the
    // rest decoded.
    auto ascii_end = std::find_if(utf8.begin(), utf8.end(), [](char c) { return (c & 0x80) != 0; });
    // Widened in place: appending the range would first copy it into a string of its own.
    auto start = text.size();
    text.resize(start + static_cast<std::size_t>(ascii_end - utf8.begin()));
    std::copy(utf8.begin(), ascii_end, text.begin() + static_cast<std::ptrdiff_t>(start));
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(utf8.data());
    for (auto i = static_cast<std::int32_t>(ascii_end - utf8.begin()); i < length;) {
        UChar32 code_point;
        U8_NEXT(bytes, i, length, code_point);
        if (code_point < 0)
            throw Error(errc::invalid_argument, "invalid UTF-8 in text");
        if (U_IS_BMP(code_point)) {
            text.push_back(static_cast<char16_t>(code_point));
        } else {
            text.push_back(static_cast<char16_t>(U16_LEAD(code_point)));
            text.push_back(static_cast<char16_t>(U16_TRAIL(code_point)));
        }
    }
}

String from_utf8(std::string_view utf8)
{
    String text;
    append_utf8(text, utf8);
    return text;
}

namespace {

// Visits the code points of a text, an unpaired surrogate as U+FFFD.
template<class Visit>
void for_each_code_point(StringView text, Visit visit)
{
    auto length = static_cast<std::int32_t>(text.size());
    for (std::int32_t i = 0; i < length;) {
        UChar32 code_point;
        U16_NEXT(text.data(), i, length, code_point);
        visit(U_IS_SURROGATE(code_point) ? 0xFFFD : code_point);
    }
}

}

std::string to_utf8(StringView text)
{
    // Sized before it is filled: a buffer that grew would leave copies of the text behind in
    // freed memory, and the text may hold a password.
    std::size_t size = 0;
    // Both passes see the same substitutions, so the size is exact: "é" and "€" need 2 + 3 = 5
    // bytes, and a lone surrogate counts as the 3 bytes of U+FFFD.
    for_each_code_point(text, [&](UChar32 code_point) { size += static_cast<std::size_t>(U8_LENGTH(code_point)); });
    std::string result;
    result.reserve(size);
    for_each_code_point(text, [&](UChar32 code_point) {
        char buffer[U8_MAX_LENGTH];
        std::int32_t written = 0;
        // This macro checks no bounds. It relies on the buffer holding the longest sequence and on
        // surrogates having been replaced already.
        U8_APPEND_UNSAFE(buffer, written, code_point);
        result.append(buffer, static_cast<std::size_t>(written));
    });
    return result;
}

String to_upper(StringView text)
{
    if (text.empty())
        return {};
    String result(text.size(), u'\0');
    // Upper-casing can lengthen text: "ß" becomes "SS", so the first attempt overflows its one
    // unit and reports that 2 are needed, and the second attempt fits.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Reset for each attempt, because ICU functions return at once when given a status that
        // already holds an error.
        UErrorCode status = U_ZERO_ERROR;
        auto needed = u_strToUpper(result.data(), static_cast<std::int32_t>(result.size()), text.data(),
            static_cast<std::int32_t>(text.size()), "", &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            result.resize(static_cast<std::size_t>(needed));
            continue;
        }
        if (U_FAILURE(status))
            throw Error(errc::invalid_argument, "text cannot be upper-cased");
        result.resize(static_cast<std::size_t>(needed));
        return result;
    }
    throw Error(errc::invalid_argument, "text cannot be upper-cased");
}

namespace {

constexpr char16_t fold(char16_t c) noexcept
{
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

}

bool names_equal(std::string_view a, std::string_view b) noexcept
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Going through unsigned char keeps bytes from 0x80 up from being sign-extended where char
        // is signed: 0xE9 becomes 0x00E9, not 0xFFE9.
        if (fold(static_cast<char16_t>(static_cast<unsigned char>(a[i])))
            != fold(static_cast<char16_t>(static_cast<unsigned char>(b[i]))))
            return false;
    }
    return true;
}

bool names_equal(StringView a, std::string_view b) noexcept
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (fold(a[i]) != fold(static_cast<char16_t>(static_cast<unsigned char>(b[i]))))
            return false;
    }
    return true;
}

String ascii(std::string_view text)
{
    // Widens each char to one unit without decoding, so the text has to be ASCII; anything else
    // belongs in from_utf8.
    return String(text.begin(), text.end());
}

}
