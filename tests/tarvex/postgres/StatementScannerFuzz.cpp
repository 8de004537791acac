// The statement scanner of the PostgreSQL backend against statements whose tokens are known: the
// input chooses a statement's tokens (words, symbols, placeholders, strings of every quoting
// PostgreSQL reads, continued strings, quoted names, dollar-quoted bodies, comments of both kinds,
// nested block comments), the statement is their text, and the translation must be that text with
// exactly the placeholders written as $n, every literal, name and comment byte for byte, and name
// a second statement exactly where a ";" has a token after it. The input's bytes also go to the
// scanner as they are, which must read or refuse them without fault.
#include "SqlText.h"

#include "tarvex/backend/BackendError.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

using tarvex::postgres::translate;

// The input read from the front, a byte at a time; zeros once it is used up.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size)
        : m_data(data)
        , m_size(size)
    {
    }
    bool empty() const noexcept { return m_used >= m_size; }
    std::uint8_t byte() noexcept { return empty() ? 0 : m_data[m_used++]; }
    std::size_t below(std::size_t bound) noexcept { return byte() % bound; }
    // Up to `most` bytes, none of them in `except` or NUL.
    std::string text(std::size_t most, std::string_view except = {})
    {
        std::string bytes;
        for (auto count = below(most + 1); count > 0 && !empty(); --count) {
            char c = static_cast<char>(byte());
            if (c != '\0' && except.find(c) == std::string_view::npos)
                bytes += c;
        }
        return bytes;
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_used = 0;
};

struct Statement {
    std::string text;
    std::string expected;
    std::vector<int> placeholders;
    bool several_statements = false;
};

class Builder {
public:
    Builder(Input& input, bool standard_strings)
        : m_input(input)
        , m_standard_strings(standard_strings)
    {
    }

    Statement build()
    {
        bool semicolon = false;
        while (!m_input.empty()) {
            auto kind = m_input.below(12);
            bool token = kind < 8;
            if (token && semicolon)
                m_statement.several_statements = true;
            if (token)
                semicolon = false;
            // White space alone keeps a string open to going on after a line break.
            bool after_string = m_after_string;
            m_after_string = kind == 3 || kind == 4 || (kind >= 10 && after_string);
            switch (kind) {
            case 0:
                verbatim(word());
                break;
            case 1:
                semicolon = symbol() || semicolon;
                break;
            case 2:
                placeholder();
                break;
            case 3:
                verbatim(string_literal(m_standard_strings ? '\0' : '\\'));
                break;
            case 4:
                verbatim("E" + string_literal('\\'));
                break;
            case 5:
                verbatim(quoted_name());
                break;
            case 6:
                verbatim(dollar_quoted());
                break;
            case 7:
                verbatim(std::to_string(m_input.byte()));
                break;
            case 8:
                verbatim("--" + m_input.text(12, "\n\r") + (m_input.below(2) ? "\n" : "\r"));
                break;
            case 9:
                verbatim(block_comment(0));
                break;
            default:
                // A line break right after a string would make a string that follows go on with
                // the first one's escapes: that case is the strings' own.
                verbatim(m_input.below(2) && !after_string ? "\n" : "\t");
                break;
            }
        }
        return m_statement;
    }

private:
    void verbatim(const std::string& text) { add(text, text); }
    void add(const std::string& text, const std::string& expected)
    {
        m_statement.text += text + " ";
        m_statement.expected += expected + " ";
    }

    std::string word()
    {
        std::string letters;
        for (auto count = 1 + m_input.below(6); count > 0; --count)
            letters += static_cast<char>('a' + m_input.below(26));
        return letters;
    }

    // Whether it is the ";" that ends a statement.
    bool symbol()
    {
        static constexpr std::string_view kSymbols = "(),+*<>=;";
        char symbol = kSymbols[m_input.below(kSymbols.size())];
        verbatim(std::string(1, symbol));
        return symbol == ';';
    }

    void placeholder()
    {
        int number = 1 + static_cast<int>(m_input.below(99));
        add(":" + std::to_string(number), "$" + std::to_string(number));
        m_statement.placeholders.push_back(number);
    }

    // A string in quotes, its quotes doubled, or written \' where `escape` is a backslash (then a
    // backslash is written twice); it may go on after a line break, with a comment after it.
    std::string string_literal(char escape)
    {
        std::string literal = "'" + quoted_body(escape) + "'";
        while (!m_input.empty() && m_input.below(4) == 0) {
            literal += m_input.below(2) ? " \n" : "\r\n  ";
            if (m_input.below(2))
                literal += "-- " + m_input.text(6, "\n\r") + "\n";
            literal += "'" + quoted_body(escape) + "'";
        }
        return literal;
    }

    std::string quoted_body(char escape)
    {
        std::string body;
        for (char c : m_input.text(16)) {
            if (c == '\'')
                body += escape && m_input.below(2) ? "\\'" : "''";
            else if (c == '\\' && escape)
                body += "\\\\";
            else
                body += c;
        }
        return body;
    }

    std::string quoted_name()
    {
        std::string name = "\"";
        for (char c : m_input.text(12))
            name += c == '"' ? std::string("\"\"") : std::string(1, c);
        return name + "\"";
    }

    // Its body holds no "$", so that no part of it closes the quote.
    std::string dollar_quoted()
    {
        std::string tag = "$" + std::string(m_input.below(3), 'q') + "$";
        return tag + m_input.text(16, "$") + tag;
    }

    std::string block_comment(int depth)
    {
        std::string comment = "/*";
        for (auto parts = m_input.below(3); parts > 0; --parts) {
            auto text = m_input.text(8, "*/");
            comment += text;
            if (depth < 3 && m_input.below(3) == 0)
                comment += block_comment(depth + 1);
        }
        return comment + "*/";
    }

    Input& m_input;
    bool m_standard_strings;
    bool m_after_string = false;
    Statement m_statement;
};

[[noreturn]] void differs(const Statement& statement, const std::string& what, const std::string& found)
{
    std::fprintf(stderr, "statement scanner fuzz: %s\n  statement: %s\n  expected:  %s\n  found:     %s\n",
        what.c_str(), statement.text.c_str(), statement.expected.c_str(), found.c_str());
    std::abort();
}

void check_known_tokens(const std::uint8_t* data, std::size_t size)
{
    Input input(data, size);
    bool standard_strings = input.byte() % 2 == 0;
    auto statement = Builder(input, standard_strings).build();
    auto translation = translate(statement.text, standard_strings);
    if (translation.text != statement.expected) {
        auto at = std::mismatch(
            translation.text.begin(), translation.text.end(), statement.expected.begin(), statement.expected.end());
        differs(
            statement, "the text from byte " + std::to_string(at.first - translation.text.begin()), translation.text);
    }
    if (translation.placeholders != statement.placeholders)
        differs(statement, "the placeholders", std::to_string(translation.placeholders.size()) + " of them");
    if (translation.several_statements != statement.several_statements)
        differs(statement, "several statements", translation.several_statements ? "yes" : "no");
}

// Any bytes: read or refused with the backend's own error, in both string modes.
void check_any_bytes(const std::uint8_t* data, std::size_t size)
{
    std::string_view sql(reinterpret_cast<const char*>(data), size);
    for (bool standard_strings : { true, false }) {
        translate(sql, standard_strings);
        try {
            tarvex::postgres::parse_call(sql, standard_strings);
        } catch (const tarvex::backend::BackendError&) {
        }
    }
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 4096)
        return 0;
    check_known_tokens(data, size);
    check_any_bytes(data, size);
    return 0;
}
