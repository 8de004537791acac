#pragma once

// A lexer for the SQL and package texts the backend reads itself (CHECK clauses, package
// declarations, the first word of a statement). Any input is safe: an unterminated quote or
// comment runs to the end of the text.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvex::engine {

// ASCII case-insensitive equality.
bool equal_ignoring_case(std::string_view a, std::string_view b) noexcept;

struct Token {
    enum class Kind : std::uint8_t { Word, QuotedName, String, Number, Symbol, End };
    Kind kind = Kind::End;
    // The token as written.
    std::string_view text;
    std::size_t offset = 0;
    std::size_t line = 1;

    bool is_word(std::string_view keyword) const noexcept
    {
        return kind == Kind::Word && text.size() == keyword.size() && equal_ignoring_case(text, keyword);
    }
    bool is_symbol(std::string_view symbol) const noexcept { return kind == Kind::Symbol && text == symbol; }
    bool is_name() const noexcept { return kind == Kind::Word || kind == Kind::QuotedName; }
    // For a quoted name: the name without its quotes; for a word: the word; else empty.
    std::string name() const;
};

// The tokens of a text without comments and white space, one at a time: a long text is read
// without holding all of its tokens. Past the last token, every call gives an End token.
class TokenReader {
public:
    explicit TokenReader(std::string_view text) noexcept
        : m_text(text)
    {
    }

    Token next();
    // The next symbol token `symbol` (of one character), passing over every token before it without
    // building them; an End token where the text ends first.
    Token next_symbol(char symbol);

private:
    char at(std::size_t i) const noexcept { return i < m_text.size() ? m_text[i] : '\0'; }
    void advance() noexcept
    {
        if (m_text[m_pos] == '\n')
            ++m_line;
        ++m_pos;
    }
    bool skip_space_and_comments() noexcept;
    Token end_token() const noexcept;
    void skip_quoted(char quote) noexcept;
    void skip_bracketed() noexcept;

    std::string_view m_text;
    std::size_t m_pos = 0;
    std::size_t m_line = 1;
};

// The tokens of `text` without comments and white space, ending with an End token.
std::vector<Token> tokenize(std::string_view text);

// The names written before a "." (OWNER.TABLE, TABLE.COLUMN), unquoted, in order.
std::vector<std::string> qualifiers(std::string_view text);

// The name a token stands for where a name must stand, unquoted; none for a token that is no name.
std::optional<std::string> written_name(const Token& token);

}
