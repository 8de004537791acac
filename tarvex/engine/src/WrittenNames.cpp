#include "WrittenNames.h"

#include "SqlLexer.h"

#include <unicode/unistr.h>

#include <algorithm>
#include <charconv>

namespace tarvex::engine {

namespace {

bool contains(const std::vector<std::string>& names, std::string_view name)
{
    return std::any_of(names.begin(), names.end(), [&](const auto& n) { return equal_ignoring_case(n, name); });
}

// The position after the parenthesis that closes the one at `open`, or the End token's.
std::size_t after_parentheses(const std::vector<Token>& tokens, std::size_t open)
{
    int depth = 0;
    for (auto i = open; i < tokens.size(); ++i) {
        if (tokens[i].is_symbol("("))
            ++depth;
        else if (tokens[i].is_symbol(")") && --depth == 0)
            return i + 1;
    }
    return tokens.size() - 1;
}

// Whether the name at `at` is a common table expression's: after WITH, RECURSIVE or ",", and
// followed by an optional column list, AS, an optional [NOT] MATERIALIZED and "(".
bool names_with_clause(const std::vector<Token>& tokens, std::size_t at)
{
    if (at == 0)
        return false;
    const auto& before = tokens[at - 1];
    if (!before.is_word("WITH") && !before.is_word("RECURSIVE") && !before.is_symbol(","))
        return false;
    auto next = at + 1;
    if (tokens[next].is_symbol("("))
        next = after_parentheses(tokens, next);
    if (!tokens[next].is_word("AS"))
        return false;
    ++next;
    if (tokens[next].is_word("NOT"))
        ++next;
    if (tokens[next].is_word("MATERIALIZED"))
        ++next;
    return tokens[next].is_symbol("(");
}

}

WrittenNames::WrittenNames(std::string_view statement)
{
    auto tokens = tokenize(statement);
    bool has_with = std::any_of(tokens.begin(), tokens.end(), [](const Token& t) { return t.is_word("WITH"); });
    for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
        auto name = written_name(tokens[i]);
        if (!name)
            continue;
        // A "." is never the End token, so a token follows it.
        if (tokens[i + 1].is_symbol(".")) {
            if (tokens[i + 2].is_name())
                m_qualified.emplace_back(std::move(*name), tokens[i + 2].name());
        } else if (i > 0 && tokens[i - 1].is_symbol(".")) {
            continue;
        } else if (has_with && names_with_clause(tokens, i)) {
            m_with.push_back(std::move(*name));
        } else {
            m_alone.push_back(std::move(*name));
        }
    }
}

bool WrittenNames::qualifies(std::string_view owner) const
{
    return std::any_of(m_qualified.begin(), m_qualified.end(),
        [&](const auto& pair) { return equal_ignoring_case(pair.first, owner); });
}

bool WrittenNames::qualifies(std::string_view owner, std::string_view name) const
{
    return std::any_of(m_qualified.begin(), m_qualified.end(), [&](const auto& pair) {
        return equal_ignoring_case(pair.first, owner) && equal_ignoring_case(pair.second, name);
    });
}

bool WrittenNames::writes_alone(std::string_view name) const
{
    return contains(m_alone, name) && !contains(m_with, name);
}

namespace {

// The text of bind value `number` (from 1), if it is one.
std::optional<std::string> bound_text(std::span<const backend::BindValue> binds, std::string_view number)
{
    std::size_t index = 0;
    auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), index);
    if (error != std::errc() || end != number.data() + number.size() || index < 1 || index > binds.size())
        return std::nullopt;
    const auto& value = binds[index - 1];
    if (const auto* text = std::get_if<std::string>(&value))
        return *text;
    if (const auto* wide = std::get_if<std::u16string>(&value)) {
        std::string text;
        icu::UnicodeString(wide->data(), static_cast<int32_t>(wide->size())).toUTF8String(text);
        return text;
    }
    return std::nullopt;
}

// The second argument of the call whose "(" is at `open`, where it is a literal or a numbered
// placeholder.
std::optional<std::string> second_argument(
    const std::vector<Token>& tokens, std::size_t open, std::span<const backend::BindValue> binds)
{
    int depth = 0;
    for (auto i = open; i + 1 < tokens.size(); ++i) {
        if (tokens[i].is_symbol("("))
            ++depth;
        else if (tokens[i].is_symbol(")") && --depth == 0)
            return std::nullopt;
        else if (depth == 1 && tokens[i].is_symbol(",")) {
            const auto& argument = tokens[i + 1];
            if (argument.kind == Token::Kind::String)
                return written_name(argument);
            bool placeholder = argument.is_symbol(":") || argument.is_symbol("?");
            if (placeholder && i + 2 < tokens.size() && tokens[i + 2].kind == Token::Kind::Number)
                return bound_text(binds, tokens[i + 2].text);
            return std::nullopt;
        }
    }
    return std::nullopt;
}

bool is_pragma_function(const Token& token)
{
    constexpr std::string_view kPrefix = "pragma_";
    return token.kind == Token::Kind::Word && token.text.size() > kPrefix.size()
        && equal_ignoring_case(token.text.substr(0, kPrefix.size()), kPrefix);
}

}

std::vector<std::string> pragma_schemas(std::string_view statement, std::span<const backend::BindValue> binds)
{
    auto tokens = tokenize(statement);
    std::vector<std::string> schemas;
    for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
        if (!is_pragma_function(tokens[i]) || !tokens[i + 1].is_symbol("("))
            continue;
        if (auto schema = second_argument(tokens, i + 1, binds))
            schemas.push_back(std::move(*schema));
    }
    return schemas;
}

}
