#include "SqlLexer.h"

#include <algorithm>
#include <array>

namespace tarvex::engine {

namespace {

char lower(char c) noexcept
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr bool is_word_start(char c) noexcept
{
    auto u = static_cast<unsigned char>(c);
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || u >= 0x80;
}

// The characters of a word after its first, looked up rather than tested: a long text is mostly
// words.
constexpr auto kWordChars = [] {
    std::array<bool, 256> table {};
    for (int c = 0; c < 256; ++c) {
        auto ch = static_cast<char>(c);
        table[static_cast<std::size_t>(c)] = is_word_start(ch) || (ch >= '0' && ch <= '9') || ch == '$' || ch == '#';
    }
    return table;
}();

constexpr bool is_word_char(char c) noexcept
{
    return kWordChars[static_cast<unsigned char>(c)];
}

bool is_digit(char c) noexcept
{
    return c >= '0' && c <= '9';
}

}

// Skips to the next token; false at the end.
bool TokenReader::skip_space_and_comments() noexcept
{
    while (m_pos < m_text.size()) {
        char c = m_text[m_pos];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
            advance();
        } else if (c == '-' && at(m_pos + 1) == '-') {
            while (m_pos < m_text.size() && m_text[m_pos] != '\n')
                advance();
        } else if (c == '/' && at(m_pos + 1) == '*') {
            m_pos += 2;
            while (m_pos < m_text.size() && !(m_text[m_pos] == '*' && at(m_pos + 1) == '/'))
                advance();
            m_pos = std::min(m_pos + 2, m_text.size());
        } else {
            return true;
        }
    }
    return false;
}

Token TokenReader::end_token() const noexcept
{
    Token end;
    end.offset = m_text.size();
    end.line = m_line;
    return end;
}

Token TokenReader::next()
{
    if (!skip_space_and_comments())
        return end_token();
    Token token;
    token.offset = m_pos;
    token.line = m_line;
    char c = m_text[m_pos];
    if ((c == 'x' || c == 'X') && at(m_pos + 1) == '\'') {
        advance();
        token.kind = Token::Kind::String;
        skip_quoted('\'');
    } else if (is_word_start(c)) {
        token.kind = Token::Kind::Word;
        // A word holds no line break.
        while (m_pos < m_text.size() && is_word_char(m_text[m_pos]))
            ++m_pos;
    } else if (c == '"' || c == '`') {
        token.kind = Token::Kind::QuotedName;
        skip_quoted(c);
    } else if (c == '[') {
        token.kind = Token::Kind::QuotedName;
        skip_bracketed();
    } else if (c == '\'') {
        token.kind = Token::Kind::String;
        skip_quoted('\'');
    } else if (is_digit(c) || (c == '.' && is_digit(at(m_pos + 1)))) {
        token.kind = Token::Kind::Number;
        while (m_pos < m_text.size() && (is_word_char(m_text[m_pos]) || m_text[m_pos] == '.'))
            advance();
    } else {
        token.kind = Token::Kind::Symbol;
        bool pair = (c == ':' && at(m_pos + 1) == '=') || (c == '|' && at(m_pos + 1) == '|')
            || ((c == '<' || c == '>' || c == '!' || c == '=') && at(m_pos + 1) == '=');
        advance();
        if (pair)
            advance();
    }
    token.text = m_text.substr(token.offset, m_pos - token.offset);
    return token;
}

Token TokenReader::next_symbol(char symbol)
{
    while (skip_space_and_comments()) {
        char c = m_text[m_pos];
        if (c == symbol)
            return next();
        if (c == '\'' || c == '"' || c == '`') {
            skip_quoted(c);
        } else if (c == '[') {
            skip_bracketed();
        } else if (is_word_char(c)) {
            // A word or a number holds no line break, no quote and no symbol.
            while (m_pos < m_text.size() && is_word_char(m_text[m_pos]))
                ++m_pos;
        } else {
            ++m_pos;
        }
    }
    return end_token();
}

// Skips a name in brackets; an unterminated one runs to the end of the text.
void TokenReader::skip_bracketed() noexcept
{
    advance();
    while (m_pos < m_text.size() && m_text[m_pos] != ']')
        advance();
    if (m_pos < m_text.size())
        advance();
}

// Skips a quoted text whose quote is doubled inside.
void TokenReader::skip_quoted(char quote) noexcept
{
    advance();
    while (m_pos < m_text.size()) {
        char c = m_text[m_pos];
        advance();
        if (c != quote)
            continue;
        if (at(m_pos) != quote)
            return;
        advance();
    }
}

namespace {

// A quoted text without its quotes, a doubled quote inside read as one; an unterminated one runs
// to the end of the text.
std::string without_quotes(std::string_view quoted)
{
    char quote = quoted.front();
    std::string value;
    for (std::size_t i = 1; i < quoted.size(); ++i) {
        if (quoted[i] == quote) {
            if (i + 1 == quoted.size() || quoted[i + 1] != quote)
                break;
            ++i;
        }
        value += quoted[i];
    }
    return value;
}

}

std::vector<std::string> qualifiers(std::string_view text)
{
    auto tokens = tokenize(text);
    std::vector<std::string> names;
    for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
        if (!tokens[i + 1].is_symbol("."))
            continue;
        if (auto name = written_name(tokens[i]))
            names.push_back(std::move(*name));
    }
    return names;
}

std::optional<std::string> written_name(const Token& token)
{
    if (token.is_name())
        return token.name();
    // SQLite reads a string literal 'NAME' as a name where one must stand.
    if (token.kind == Token::Kind::String && token.text.starts_with('\''))
        return without_quotes(token.text);
    return std::nullopt;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) noexcept
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i] && lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

std::string Token::name() const
{
    if (kind == Kind::Word)
        return std::string(text);
    if (kind != Kind::QuotedName)
        return {};
    if (text.front() != '[')
        return without_quotes(text);
    auto inner = text.substr(1);
    if (inner.ends_with(']'))
        inner.remove_suffix(1);
    return std::string(inner);
}

std::vector<Token> tokenize(std::string_view text)
{
    std::vector<Token> tokens;
    // A guess that spares most texts every regrowth: tokens are seldom shorter than this.
    tokens.reserve(text.size() / 5 + 1);
    TokenReader reader(text);
    do
        tokens.push_back(reader.next());
    while (tokens.back().kind != Token::Kind::End);
    return tokens;
}

}
