#include "OdbcText.h"

#include "tarvex/ServerErrors.h"
#include "tarvex/backend/BackendError.h"

#include <algorithm>
#include <cctype>

namespace tarvex::odbc {

namespace {

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

char upper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The end of the quoted text that starts at `start` with the quote `quote`; a doubled quote, or
// with `backslash_escapes` a backslash, escapes the next character. An open quote runs to the end.
std::size_t quoted_end(std::string_view sql, std::size_t start, char quote, bool backslash_escapes)
{
    std::size_t i = start + 1;
    while (i < sql.size()) {
        if (backslash_escapes && sql[i] == '\\') {
            i += 2;
        } else if (sql[i] == quote) {
            if (i + 1 < sql.size() && sql[i + 1] == quote)
                i += 2;
            else
                return i + 1;
        } else {
            ++i;
        }
    }
    return sql.size();
}

// The end of the comment that starts at `start`, or `start` where none does: "--" and "#" to the
// end of the line, "/* */" to its close.
std::size_t comment_end(std::string_view sql, std::size_t start)
{
    if (sql.substr(start, 2) == "--" || sql[start] == '#') {
        auto end = sql.find('\n', start);
        return end == std::string_view::npos ? sql.size() : end;
    }
    if (sql.substr(start, 2) == "/*") {
        auto end = sql.find("*/", start + 2);
        return end == std::string_view::npos ? sql.size() : end + 2;
    }
    return start;
}

bool only_space_or_comments(std::string_view sql, std::size_t from)
{
    while (from < sql.size()) {
        if (is_space(sql[from])) {
            ++from;
            continue;
        }
        auto end = comment_end(sql, from);
        if (end == from)
            return false;
        from = end;
    }
    return true;
}

// Reads the placeholder ":<digits>" at `i`; its number, or 0 where none starts there ("::", a
// name after ":", a number too large).
int placeholder_at(std::string_view sql, std::size_t i, std::size_t& end)
{
    if (sql[i] != ':' || (i > 0 && sql[i - 1] == ':') || i + 1 >= sql.size() || !is_digit(sql[i + 1]))
        return 0;
    end = i + 1;
    long number = 0;
    while (end < sql.size() && is_digit(sql[end]) && number < 100000)
        number = number * 10 + (sql[end++] - '0');
    return number < 100000 ? static_cast<int>(number) : 0;
}

// Reads a name at `i`: plain, or in double quotes or backquotes with the quote doubled inside.
std::optional<std::string> name_at(std::string_view text, std::size_t& i)
{
    if (i < text.size() && (text[i] == '"' || text[i] == '`')) {
        char quote = text[i];
        std::string name;
        for (++i; i < text.size(); ++i) {
            if (text[i] == quote) {
                if (i + 1 < text.size() && text[i + 1] == quote) {
                    name += quote;
                    ++i;
                    continue;
                }
                ++i;
                return name.empty() ? std::nullopt : std::optional(name);
            }
            name += text[i];
        }
        return std::nullopt;
    }
    auto start = i;
    while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '_' || text[i] == '$'))
        ++i;
    if (i == start || is_digit(text[start]))
        return std::nullopt;
    return std::string(text.substr(start, i - start));
}

void skip_space(std::string_view text, std::size_t& i)
{
    while (i < text.size() && is_space(text[i]))
        ++i;
}

[[noreturn]] void refuse_call(std::string_view sql)
{
    throw backend::BackendError(server_error::wrong_statement_kind,
        "a CALL is written CALL [OWNER.]PACKAGE.ROUTINE(:1, :2, ...), one placeholder an argument in order", {},
        std::string(sql));
}

// The names of "a.b.c" at `i`, one to three of them.
std::vector<std::string> dotted_names(std::string_view sql, std::size_t& i)
{
    std::vector<std::string> names;
    while (true) {
        skip_space(sql, i);
        auto name = name_at(sql, i);
        if (!name)
            refuse_call(sql);
        names.push_back(std::move(*name));
        skip_space(sql, i);
        if (i >= sql.size() || sql[i] != '.' || names.size() == 3)
            return names;
        ++i;
    }
}

// The placeholders ":1, :2, ..." of a call's brackets from `i`, just after "(": how many.
std::size_t call_arguments(std::string_view sql, std::size_t& i)
{
    std::size_t count = 0;
    skip_space(sql, i);
    if (i < sql.size() && sql[i] == ')') {
        ++i;
        return 0;
    }
    while (true) {
        skip_space(sql, i);
        std::size_t end = i;
        if (i >= sql.size() || placeholder_at(sql, i, end) != static_cast<int>(count + 1))
            refuse_call(sql);
        ++count;
        i = end;
        skip_space(sql, i);
        if (i < sql.size() && sql[i] == ')') {
            ++i;
            return count;
        }
        if (i >= sql.size() || sql[i] != ',')
            refuse_call(sql);
        ++i;
    }
}

}

Translation translate(std::string_view sql, bool backslash_escapes)
{
    Translation translation;
    translation.text.reserve(sql.size());
    std::size_t i = 0;
    while (i < sql.size()) {
        char c = sql[i];
        std::size_t end = i + 1;
        if (c == '\'' || c == '"' || c == '`') {
            end = quoted_end(sql, i, c, backslash_escapes && c != '`');
        } else if (auto comment = comment_end(sql, i); comment != i) {
            end = comment;
        } else if (int number = placeholder_at(sql, i, end)) {
            translation.placeholders.push_back(number);
            translation.text += '?';
            i = end;
            continue;
        } else if (c == ';' && !only_space_or_comments(sql, i + 1)) {
            translation.several_statements = true;
        }
        translation.text.append(sql.substr(i, end - i));
        i = end;
    }
    return translation;
}

std::string connection_attribute(std::string_view key, std::string_view value)
{
    std::string attribute(key);
    bool plain = !value.empty() && value.find_first_of(";{}=") == std::string_view::npos && !is_space(value.front())
        && !is_space(value.back());
    if (plain)
        return attribute + "=" + std::string(value);
    attribute += "={";
    for (char c : value) {
        attribute += c;
        if (c == '}')
            attribute += '}';
    }
    return attribute + "}";
}

std::optional<std::vector<std::string>> connection_keys(std::string_view text)
{
    std::vector<std::string> keys;
    std::size_t i = 0;
    while (i < text.size()) {
        auto equals = text.find('=', i);
        auto semicolon = text.find(';', i);
        if (equals == std::string_view::npos || semicolon < equals) {
            i = semicolon == std::string_view::npos ? text.size() : semicolon + 1;
            continue;
        }
        std::string key;
        for (char c : text.substr(i, equals - i)) {
            if (!is_space(c))
                key += upper(c);
        }
        keys.push_back(std::move(key));
        i = equals + 1;
        if (i < text.size() && text[i] == '{') {
            auto close = i + 1;
            while (true) {
                close = text.find('}', close);
                if (close == std::string_view::npos)
                    return std::nullopt;
                if (close + 1 < text.size() && text[close + 1] == '}') {
                    close += 2;
                    continue;
                }
                break;
            }
            i = close + 1;
        }
        semicolon = text.find(';', i);
        i = semicolon == std::string_view::npos ? text.size() : semicolon + 1;
    }
    return keys;
}

std::optional<CallText> parse_call(std::string_view sql)
{
    std::size_t i = 0;
    skip_space(sql, i);
    if (sql.size() < i + 5 || !same_name(sql.substr(i, 4), "CALL") || !is_space(sql[i + 4]))
        return std::nullopt;
    i += 5;
    auto names = dotted_names(sql, i);
    if (names.size() < 2 || i >= sql.size() || sql[i] != '(')
        refuse_call(sql);
    ++i;
    CallText call;
    call.arguments = call_arguments(sql, i);
    if (!only_space_or_comments(sql, i) && !(sql[i] == ';' && only_space_or_comments(sql, i + 1)))
        refuse_call(sql);
    call.routine = std::move(names.back());
    call.package = std::move(names[names.size() - 2]);
    if (names.size() == 3)
        call.owner = std::move(names.front());
    return call;
}

bool same_name(std::string_view a, std::string_view b) noexcept
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) { return upper(x) == upper(y); });
}

}
