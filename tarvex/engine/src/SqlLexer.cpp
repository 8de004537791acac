#include "SqlLexer.h"

#include <algorithm>

namespace tarvex::engine {

namespace {

char lower(char c) noexcept
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool is_word_start(char c) noexcept
{
    auto u = static_cast<unsigned char>(c);
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || u >= 0x80;
}

bool is_word_char(char c) noexcept
{
    return is_word_start(c) || (c >= '0' && c <= '9') || c == '$' || c == '#';
}

bool is_digit(char c) noexcept
{
    return c >= '0' && c <= '9';
}

class Lexer {
public:
    explicit Lexer(std::string_view text)
        : m_text(text)
    {
    }

    std::vector<Token> run()
    {
        std::vector<Token> tokens;
        // A guess that spares most texts every regrowth: tokens are seldom shorter than this.
        tokens.reserve(m_text.size() / 5 + 1);
        while (skip_space_and_comments())
            tokens.push_back(next());
        Token end;
        end.offset = m_text.size();
        end.line = m_line;
        tokens.push_back(end);
        return tokens;
    }

private:
    char at(std::size_t i) const noexcept { return i < m_text.size() ? m_text[i] : '\0'; }

    void advance() noexcept
    {
        if (m_text[m_pos] == '\n')
            ++m_line;
        ++m_pos;
    }

    // Skips to the next token; false at the end.
    bool skip_space_and_comments()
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

    Token next()
    {
        Token token;
        token.offset = m_pos;
        token.line = m_line;
        char c = m_text[m_pos];
        if ((c == 'x' || c == 'X') && at(m_pos + 1) == '\'') {
            advance();
            token.kind = Token::Kind::String;
            quoted('\'');
        } else if (is_word_start(c)) {
            token.kind = Token::Kind::Word;
            while (m_pos < m_text.size() && is_word_char(m_text[m_pos]))
                advance();
            token.name = std::string(m_text.substr(token.offset, m_pos - token.offset));
        } else if (c == '"' || c == '`') {
            token.kind = Token::Kind::QuotedName;
            token.name = quoted(c);
        } else if (c == '[') {
            token.kind = Token::Kind::QuotedName;
            advance();
            while (m_pos < m_text.size() && m_text[m_pos] != ']')
                advance();
            token.name = std::string(m_text.substr(token.offset + 1, m_pos - token.offset - 1));
            if (m_pos < m_text.size())
                advance();
        } else if (c == '\'') {
            token.kind = Token::Kind::String;
            quoted('\'');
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

    // Reads a quoted text whose quote is doubled inside; returns it without quotes.
    std::string quoted(char quote)
    {
        std::string value;
        advance();
        while (m_pos < m_text.size()) {
            char c = m_text[m_pos];
            advance();
            if (c != quote) {
                value += c;
                continue;
            }
            if (at(m_pos) != quote)
                return value;
            value += c;
            advance();
        }
        return value;
    }

    std::string_view m_text;
    std::size_t m_pos = 0;
    std::size_t m_line = 1;
};

}

namespace {

// A string literal's text without its quotes: SQLite reads 'NAME' as a name where one must stand.
std::string unquoted_string(std::string_view literal)
{
    std::string text;
    for (std::size_t i = 1; i + 1 < literal.size(); ++i) {
        text += literal[i];
        if (literal[i] == '\'' && literal[i + 1] == '\'')
            ++i;
    }
    return text;
}

}

std::vector<std::string> qualifiers(std::string_view text)
{
    auto tokens = tokenize(text);
    std::vector<std::string> names;
    for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
        const auto& token = tokens[i];
        if (!tokens[i + 1].is_symbol("."))
            continue;
        if (token.is_name())
            names.push_back(token.name);
        else if (token.kind == Token::Kind::String && token.text.starts_with('\''))
            names.push_back(unquoted_string(token.text));
    }
    return names;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) noexcept
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

bool Token::is_word(std::string_view keyword) const noexcept
{
    return kind == Kind::Word && equal_ignoring_case(text, keyword);
}

std::vector<Token> tokenize(std::string_view text)
{
    return Lexer(text).run();
}

}
