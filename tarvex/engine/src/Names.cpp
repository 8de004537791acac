#include "tarvex/engine/Names.h"

#include "tarvex/ServerErrors.h"
#include "tarvex/engine/EngineError.h"

#include <fmt/format.h>
#include <sqlite3.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

namespace tarvex::engine {

namespace {

std::u16string to_utf16(std::string_view utf8)
{
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    // This call only measures. With no room given, ICU reports an overflow together with the
    // needed length, so that code is expected here.
    u_strFromUTF8(nullptr, 0, &length, utf8.data(), static_cast<int32_t>(utf8.size()), &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status))
        throw EngineError(server_error::invalid_name, "not valid UTF-8");
    std::u16string text(static_cast<std::size_t>(length), u'\0');
    // ICU functions do nothing when the status already holds a failure, so the overflow must be
    // cleared before the second call.
    status = U_ZERO_ERROR;
    u_strFromUTF8(text.data(), length, nullptr, utf8.data(), static_cast<int32_t>(utf8.size()), &status);
    if (U_FAILURE(status))
        throw EngineError(server_error::invalid_name, "not valid UTF-8");
    return text;
}

std::string to_utf8(const std::u16string& text)
{
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    u_strToUTF8(nullptr, 0, &length, text.data(), static_cast<int32_t>(text.size()), &status);
    std::string utf8(static_cast<std::size_t>(length), '\0');
    status = U_ZERO_ERROR;
    u_strToUTF8(utf8.data(), length, nullptr, text.data(), static_cast<int32_t>(text.size()), &status);
    return utf8;
}

bool is_ascii(std::string_view text) noexcept
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

char ascii_lower(char c) noexcept
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

char ascii_upper(char c) noexcept
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

// The UTF-16 form of valid UTF-8, or nothing.
std::optional<std::u16string> utf16_of(std::string_view utf8)
{
    try {
        return to_utf16(utf8);
    } catch (const EngineError&) {
        return std::nullopt;
    }
}

std::u16string upper_case(const std::u16string& text)
{
    UErrorCode status = U_ZERO_ERROR;
    // The empty locale selects the root mappings, so the result does not depend on the host's
    // language. The length is measured first because upper-casing can lengthen a text: "ß" becomes
    // "SS".
    auto length = u_strToUpper(nullptr, 0, text.data(), static_cast<int32_t>(text.size()), "", &status);
    std::u16string upper(static_cast<std::size_t>(length), u'\0');
    status = U_ZERO_ERROR;
    u_strToUpper(upper.data(), length, text.data(), static_cast<int32_t>(text.size()), "", &status);
    if (U_FAILURE(status))
        throw EngineError(server_error::invalid_name, "cannot be upper-cased");
    return upper;
}

std::u16string folded_case(const std::u16string& text)
{
    UErrorCode status = U_ZERO_ERROR;
    auto length
        = u_strFoldCase(nullptr, 0, text.data(), static_cast<int32_t>(text.size()), U_FOLD_CASE_DEFAULT, &status);
    std::u16string folded(static_cast<std::size_t>(length), u'\0');
    status = U_ZERO_ERROR;
    u_strFoldCase(folded.data(), length, text.data(), static_cast<int32_t>(text.size()), U_FOLD_CASE_DEFAULT, &status);
    if (U_FAILURE(status))
        throw EngineError(server_error::invalid_name, "cannot be case-folded");
    return folded;
}

bool has_control_character(std::string_view text)
{
    // Read as unsigned, the bytes of multi-byte characters are 0x80 or more and pass; as signed
    // values they would fall below 0x20.
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f)
            return true;
    }
    return false;
}

}

std::string fold_name(std::string_view name)
{
    // Unicode's upper case of ASCII text is ASCII's own.
    if (is_ascii(name)) {
        std::string upper(name);
        std::transform(upper.begin(), upper.end(), upper.begin(), ascii_upper);
        return upper;
    }
    return to_utf8(upper_case(to_utf16(name)));
}

std::string name_key(std::string_view name)
{
    std::string key(name);
    // For ASCII, lowering gives the same key as upper-casing and then folding, so both paths
    // agree: "Emp" and "EMP" give "emp".
    if (is_ascii(name)) {
        std::transform(key.begin(), key.end(), key.begin(), ascii_lower);
        return key;
    }
    auto text = utf16_of(name);
    // Invalid UTF-8 serves as its own key, byte for byte.
    if (!text)
        return key;
    // Upper-casing first joins letters that folding alone keeps apart: "ı" becomes "I" and then
    // "i".
    return to_utf8(folded_case(upper_case(*text)));
}

int compare_names(std::string_view a, std::string_view b)
{
    // Compares without building the two keys; the sign must stay the one that comparing the keys
    // would give.
    if (is_ascii(a) && is_ascii(b)) {
        auto length = std::min(a.size(), b.size());
        for (std::size_t i = 0; i < length; ++i) {
            if (int diff = ascii_lower(a[i]) - ascii_lower(b[i]))
                return diff;
        }
        // A name that begins the other sorts first: "EMP" comes before "emp1".
        return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
    }
    return name_key(a).compare(name_key(b));
}

std::string sql_name(std::string_view name)
{
    auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
    auto identifier_char = [&](char c) { return letter(c) || (c >= '0' && c <= '9') || c == '$'; };
    bool plain = !name.empty() && letter(name.front()) && std::all_of(name.begin(), name.end(), identifier_char);
    if (plain && !sqlite3_keyword_check(name.data(), static_cast<int>(name.size())))
        return std::string(name);
    std::string quoted = "\"";
    for (char c : name)
        quoted += c == '"' ? std::string_view("\"\"") : std::string_view(&c, 1);
    return quoted + "\"";
}

void check_user_name(std::string_view name)
{
    if (name.empty())
        throw EngineError(server_error::invalid_name, "a name may not be empty");
    if (name.find('/') != std::string_view::npos)
        throw EngineError(server_error::invalid_name, "a user name may not contain \"/\"");
    if (has_control_character(name))
        throw EngineError(server_error::invalid_name, "a name may not contain control characters");
    // Folding makes the reserved names match in any case, so "main" is refused as MAIN; it also
    // throws for a name that is not valid UTF-8.
    auto folded = fold_name(name);
    for (std::string_view reserved : { "MAIN", "TEMP", "SYS" }) {
        if (folded == reserved)
            throw EngineError(server_error::invalid_name, fmt::format("{} is reserved", reserved));
    }
}

void check_new_password(std::string_view password)
{
    if (password.empty())
        throw EngineError(server_error::invalid_password, "a password may not be empty");
    if (password.find_first_of("\r\n") != std::string_view::npos)
        throw EngineError(server_error::invalid_password, "a password is one line");
}

}
