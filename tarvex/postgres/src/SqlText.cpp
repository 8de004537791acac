#include "SqlText.h"

#include "tarvex/ServerErrors.h"
#include "tarvex/backend/BackendError.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <initializer_list>

namespace tarvex::postgres {

namespace {

struct Token {
    enum class Kind : std::uint8_t { Word, QuotedName, Literal, Placeholder, Symbol };
    Kind kind = Kind::Symbol;
    std::size_t begin = 0;
    std::size_t end = 0;
    // A word in lower case, a quoted name without its quotes, a placeholder's number as text.
    std::string value;
};

bool is_name_start(char c) noexcept
{
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}

bool is_name_char(char c) noexcept
{
    return is_name_start(c) || std::isdigit(static_cast<unsigned char>(c)) || c == '$';
}

bool is_digit(char c) noexcept
{
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// Splits a statement into tokens, leaving out white space and comments, as PostgreSQL's lexer
// reads them; `standard_strings` is the session's standard_conforming_strings (off: a backslash
// escapes in every string, not in E'...' only).
class Scanner {
public:
    Scanner(std::string_view sql, bool standard_strings)
        : m_sql(sql)
        , m_standard_strings(standard_strings)
    {
    }

    std::vector<Token> run()
    {
        while (skip_space_and_comments())
            m_tokens.push_back(next());
        return std::move(m_tokens);
    }

private:
    char at(std::size_t i) const noexcept { return i < m_sql.size() ? m_sql[i] : '\0'; }

    bool skip_space_and_comments()
    {
        while (m_pos < m_sql.size()) {
            char c = m_sql[m_pos];
            if (std::isspace(static_cast<unsigned char>(c))) {
                ++m_pos;
            } else if (c == '-' && at(m_pos + 1) == '-') {
                skip_line_comment(m_pos);
            } else if (c == '/' && at(m_pos + 1) == '*') {
                skip_block_comment();
            } else {
                return true;
            }
        }
        return false;
    }

    // A "--" comment at `pos` ends at a line feed or a carriage return of its own.
    void skip_line_comment(std::size_t& pos) const noexcept
    {
        auto end = m_sql.find_first_of("\n\r", pos);
        pos = end == std::string_view::npos ? m_sql.size() : end + 1;
    }

    // Block comments nest.
    void skip_block_comment()
    {
        int depth = 0;
        while (m_pos < m_sql.size()) {
            if (m_sql[m_pos] == '/' && at(m_pos + 1) == '*') {
                ++depth;
                m_pos += 2;
            } else if (m_sql[m_pos] == '*' && at(m_pos + 1) == '/') {
                m_pos += 2;
                if (--depth == 0)
                    return;
            } else {
                ++m_pos;
            }
        }
    }

    Token next()
    {
        std::size_t begin = m_pos;
        char c = m_sql[m_pos];
        if ((c == 'e' || c == 'E') && at(m_pos + 1) == '\'') {
            ++m_pos;
            quoted('\'', true);
            return token(Token::Kind::Literal, begin);
        }
        if (c == '\'') {
            quoted('\'', !m_standard_strings);
            return token(Token::Kind::Literal, begin);
        }
        if (c == '"') {
            auto name = quoted('"', false);
            return token(Token::Kind::QuotedName, begin, std::move(name));
        }
        if (c == '$' && dollar_quote())
            return token(Token::Kind::Literal, begin);
        if (c == ':' && is_digit(at(m_pos + 1)) && may_start_placeholder(begin)) {
            ++m_pos;
            while (is_digit(at(m_pos)))
                ++m_pos;
            return token(Token::Kind::Placeholder, begin, std::string(m_sql.substr(begin + 1, m_pos - begin - 1)));
        }
        if (is_name_start(c)) {
            while (is_name_char(at(m_pos)))
                ++m_pos;
            std::string word(m_sql.substr(begin, m_pos - begin));
            for (auto& ch : word)
                ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            return token(Token::Kind::Word, begin, std::move(word));
        }
        if (is_digit(c)) {
            while (is_name_char(at(m_pos)) || at(m_pos) == '.')
                ++m_pos;
            return token(Token::Kind::Literal, begin);
        }
        ++m_pos;
        return token(Token::Kind::Symbol, begin, std::string(1, c));
    }

    // ":1" is a placeholder where a value may start, not inside "a::int", "x[1:2]" or "name:1".
    bool may_start_placeholder(std::size_t colon) const noexcept
    {
        if (colon == 0)
            return true;
        char before = m_sql[colon - 1];
        return !(is_name_char(before) || before == ':' || before == ']' || before == ')');
    }

    // A quoted text from m_pos, its quote doubled inside; with backslash escapes for E'...'.
    std::string quoted(char quote, bool backslash_escapes)
    {
        std::string value;
        ++m_pos;
        while (m_pos < m_sql.size()) {
            char c = m_sql[m_pos++];
            if (backslash_escapes && c == '\\' && m_pos < m_sql.size()) {
                value += m_sql[m_pos++];
            } else if (c == quote) {
                if (at(m_pos) == quote) {
                    value += quote;
                    ++m_pos;
                } else if (quote != '\'' || !continues_string()) {
                    return value;
                }
            } else {
                value += c;
            }
        }
        return value;
    }

    // Whether a string that ended before m_pos goes on: white space holding a line break (and
    // comments after it) then a quote, as in 'ab'<newline>'cd'. Moves past the quote where it does.
    bool continues_string() noexcept
    {
        std::size_t pos = m_pos;
        while (at(pos) == ' ' || at(pos) == '\t' || at(pos) == '\f')
            ++pos;
        if (at(pos) != '\n' && at(pos) != '\r')
            return false;
        while (pos < m_sql.size()) {
            if (std::isspace(static_cast<unsigned char>(m_sql[pos])))
                ++pos;
            else if (m_sql[pos] == '-' && at(pos + 1) == '-')
                skip_line_comment(pos);
            else
                break;
        }
        if (at(pos) != '\'')
            return false;
        m_pos = pos + 1;
        return true;
    }

    // "$tag$ ... $tag$" from m_pos; false, moving nothing, where the "$" starts no such quote.
    bool dollar_quote()
    {
        std::size_t tag_end = m_pos + 1;
        if (is_name_start(at(tag_end))) {
            while (is_name_char(at(tag_end)) && at(tag_end) != '$')
                ++tag_end;
        }
        if (at(tag_end) != '$')
            return false;
        auto tag = m_sql.substr(m_pos, tag_end + 1 - m_pos);
        auto close = m_sql.find(tag, tag_end + 1);
        m_pos = close == std::string_view::npos ? m_sql.size() : close + tag.size();
        return true;
    }

    Token token(Token::Kind kind, std::size_t begin, std::string value = {}) const
    {
        return Token { kind, begin, m_pos, std::move(value) };
    }

    std::string_view m_sql;
    bool m_standard_strings = true;
    std::size_t m_pos = 0;
    std::vector<Token> m_tokens;
};

bool is_symbol(const Token& token, char symbol)
{
    return token.kind == Token::Kind::Symbol && token.value[0] == symbol;
}

bool is_word(const Token& token, std::string_view word)
{
    return token.kind == Token::Kind::Word && token.value == word;
}

bool is_role_view(const std::vector<Token>& tokens, std::size_t i)
{
    return i + 2 < tokens.size() && is_word(tokens[i], "sys") && is_symbol(tokens[i + 1], '.')
        && is_word(tokens[i + 2], "dba_role_privs");
}

constexpr std::string_view kRoleView = "dba_role_privs";
constexpr std::array<std::string_view, 6> kDictionaryViews { "all_users", "all_tables", "all_tab_columns",
    "all_constraints", "all_cons_columns", "all_source" };

// A dictionary view named without a schema.
bool is_dictionary_view(const std::vector<Token>& tokens, std::size_t i)
{
    return tokens[i].kind == Token::Kind::Word
        && std::find(kDictionaryViews.begin(), kDictionaryViews.end(), tokens[i].value) != kDictionaryViews.end()
        && (i == 0 || !is_symbol(tokens[i - 1], '.'));
}

// The statement's own common table expression of the name at tokens[i]: "name AS (", "name AS
// [NOT] MATERIALIZED", or "name (" after WITH, RECURSIVE or ",".
bool defines_itself(const std::vector<Token>& tokens, std::size_t i)
{
    if (tokens[i].kind != Token::Kind::Word || i + 1 >= tokens.size())
        return false;
    if (is_word(tokens[i + 1], "as") && i + 2 < tokens.size())
        return is_symbol(tokens[i + 2], '(') || is_word(tokens[i + 2], "materialized") || is_word(tokens[i + 2], "not");
    bool listed = i > 0
        && (is_word(tokens[i - 1], "with") || is_word(tokens[i - 1], "recursive") || is_symbol(tokens[i - 1], ','));
    return listed && is_symbol(tokens[i + 1], '(');
}

void add_view(std::vector<std::string>& views, std::string_view name)
{
    if (std::find(views.begin(), views.end(), name) == views.end())
        views.emplace_back(name);
}

// Where a statement's common table expressions go, and whether it has a WITH of its own there:
// after "WITH [RECURSIVE]", or before a statement that may start with WITH. nullopt for any other.
std::optional<std::pair<std::size_t, bool>> views_place(const std::vector<Token>& tokens)
{
    if (tokens.empty())
        return std::nullopt;
    const auto& first = tokens.front();
    if (is_word(first, "with")) {
        bool recursive = tokens.size() > 1 && is_word(tokens[1], "recursive");
        return std::pair { recursive ? tokens[1].end : first.end, true };
    }
    for (std::string_view start : { "select", "insert", "update", "delete", "values", "table" }) {
        if (is_word(first, start))
            return std::pair { first.begin, false };
    }
    if (is_symbol(first, '('))
        return std::pair { first.begin, false };
    return std::nullopt;
}

bool is_any_word(const Token& token, std::initializer_list<std::string_view> words)
{
    return std::any_of(words.begin(), words.end(), [&](std::string_view word) { return is_word(token, word); });
}

bool is_plain_query(const std::vector<Token>& tokens)
{
    if (tokens.empty()
        || !(is_symbol(tokens.front(), '(') || is_any_word(tokens.front(), { "select", "values", "table", "with" })))
        return false;
    return std::none_of(tokens.begin(), tokens.end(), [&](const Token& token) {
        return is_any_word(token, { "insert", "update", "delete", "merge", "into" });
    });
}

// RETURNING is a reserved word, so unquoted it is always the clause (or part of a string the
// scanner already set apart).
bool is_change_without_rows(const std::vector<Token>& tokens)
{
    return !tokens.empty() && is_any_word(tokens.front(), { "insert", "update", "delete", "merge" })
        && std::none_of(tokens.begin(), tokens.end(), [](const Token& token) { return is_word(token, "returning"); });
}

bool is_name(const Token& token)
{
    return token.kind == Token::Kind::Word || token.kind == Token::Kind::QuotedName;
}

// A name of a CALL as the user wrote it: quoted exactly, unquoted as written.
std::string call_name(std::string_view sql, const Token& token)
{
    if (token.kind == Token::Kind::QuotedName)
        return token.value;
    return std::string(sql.substr(token.begin, token.end - token.begin));
}

// A name PostgreSQL needs no quotes for, its letters all in one case: letters from `first` to
// `last`, digits, "_" and "$", not starting with a digit or "$".
bool is_plain_name(std::string_view name, char first, char last) noexcept
{
    if (name.empty() || is_digit(name.front()) || name.front() == '$')
        return false;
    return std::all_of(name.begin(), name.end(),
        [&](char c) { return (c >= first && c <= last) || is_digit(c) || c == '_' || c == '$'; });
}

// The name with its ASCII letters moved by `shift` (from one case to the other).
std::string recased(std::string_view name, int shift)
{
    std::string text(name);
    for (auto& c : text) {
        if (std::isalpha(static_cast<unsigned char>(c)))
            c = static_cast<char>(c - shift);
    }
    return text;
}

[[noreturn]] void refuse_call(std::string_view sql)
{
    throw backend::BackendError(server_error::wrong_statement_kind,
        "CALL takes [OWNER.]PACKAGE.PROCEDURE(:1, :2::type, ...), one placeholder an argument in order, "
        "each with its declared type where it is given",
        {}, std::string(sql));
}

// A token a type name may hold: a name, a number, "." or a bracket.
bool may_be_in_type(std::string_view sql, const Token& token, int depth)
{
    if (is_name(token))
        return true;
    if (token.kind == Token::Kind::Literal)
        return is_digit(sql[token.begin]);
    if (token.kind != Token::Kind::Symbol)
        return false;
    return std::string_view(".()[]").find(token.value[0]) != std::string_view::npos
        || (depth > 0 && token.value[0] == ',');
}

// The type after a placeholder's "::", from tokens[i], up to the "," or ")" that ends the
// argument; moves i past it. nullopt, moving nothing, where no "::" follows.
std::optional<std::string> declared_type(std::string_view sql, const std::vector<Token>& tokens, std::size_t& i)
{
    if (i + 1 >= tokens.size() || !is_symbol(tokens[i], ':') || !is_symbol(tokens[i + 1], ':')
        || tokens[i].end != tokens[i + 1].begin)
        return std::nullopt;
    i += 2;
    std::string type;
    int depth = 0;
    for (; i < tokens.size(); ++i) {
        const auto& token = tokens[i];
        if (depth == 0 && (is_symbol(token, ',') || is_symbol(token, ')')))
            break;
        if (!may_be_in_type(sql, token, depth))
            refuse_call(sql);
        depth += is_symbol(token, '(') || is_symbol(token, '[') ? 1 : 0;
        depth -= is_symbol(token, ')') || is_symbol(token, ']') ? 1 : 0;
        if (!type.empty() && token.begin > tokens[i - 1].end)
            type += ' ';
        type.append(sql.substr(token.begin, token.end - token.begin));
    }
    if (type.empty() || depth != 0)
        refuse_call(sql);
    return type;
}

}

Translation translate(std::string_view sql, bool standard_strings)
{
    auto tokens = Scanner(sql, standard_strings).run();
    Translation result;
    result.plain_query = is_plain_query(tokens);
    result.change_without_rows = is_change_without_rows(tokens);
    auto place = views_place(tokens);
    std::size_t copied = 0;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const auto& token = tokens[i];
        if (is_symbol(token, ';') && i + 1 < tokens.size())
            result.several_statements = true;
        if (token.kind == Token::Kind::Placeholder) {
            result.text.append(sql.substr(copied, token.begin - copied)).append("$").append(token.value);
            result.placeholders.push_back(std::stoi(token.value.size() > 9 ? "0" : token.value));
            copied = token.end;
        } else if (is_role_view(tokens, i)) {
            result.reads_role_view = true;
            if (!place)
                continue;
            result.text.append(sql.substr(copied, token.begin - copied)).append(kRoleView);
            add_view(result.views, kRoleView);
            copied = tokens[i + 2].end;
            i += 2;
        } else if (place && is_dictionary_view(tokens, i)) {
            add_view(result.views, token.value);
        }
    }
    result.text.append(sql.substr(copied));
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (defines_itself(tokens, i))
            std::erase(result.views, tokens[i].value);
    }
    if (place && !result.views.empty()) {
        result.views_at = place->first;
        result.views_join_with = place->second;
    }
    return result;
}

std::optional<CallText> parse_call(std::string_view sql, bool standard_strings)
{
    auto tokens = Scanner(sql, standard_strings).run();
    if (tokens.empty() || !is_word(tokens.front(), "call"))
        return std::nullopt;
    std::size_t i = 1;
    std::vector<std::string> names;
    while (i < tokens.size() && is_name(tokens[i])) {
        names.push_back(call_name(sql, tokens[i++]));
        if (i < tokens.size() && is_symbol(tokens[i], '.'))
            ++i;
        else
            break;
    }
    if (names.size() < 2 || names.size() > 3 || i >= tokens.size() || !is_symbol(tokens[i++], '('))
        refuse_call(sql);
    CallText call;
    while (i < tokens.size() && tokens[i].kind == Token::Kind::Placeholder) {
        if (tokens[i++].value != std::to_string(call.types.size() + 1))
            refuse_call(sql);
        call.types.push_back(declared_type(sql, tokens, i));
        if (i < tokens.size() && is_symbol(tokens[i], ','))
            ++i;
        else
            break;
    }
    if (i >= tokens.size() || !is_symbol(tokens[i++], ')'))
        refuse_call(sql);
    if (i < tokens.size() && is_symbol(tokens[i], ';'))
        ++i;
    if (i != tokens.size())
        refuse_call(sql);
    call.routine = names.back();
    call.package = names[names.size() - 2];
    if (names.size() == 3)
        call.owner = names.front();
    return call;
}

bool same_type_name(std::string_view written, std::string_view catalog) noexcept
{
    auto lower = [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); };
    return std::equal(written.begin(), written.end(), catalog.begin(), catalog.end(),
        [&](char a, char b) { return lower(a) == lower(b); });
}

std::string shown_name(std::string_view name)
{
    return is_folded_name(name) ? recased(name, 'a' - 'A') : std::string(name);
}

bool is_folded_name(std::string_view name) noexcept
{
    return is_plain_name(name, 'a', 'z');
}

std::string role_name(std::string_view login)
{
    return is_plain_name(login, 'A', 'Z') ? recased(login, 'A' - 'a') : std::string(login);
}

}
