#include "tarvex/engine/CheckReader.h"

#include "SqlLexer.h"

#include <algorithm>
#include <unordered_map>

namespace tarvex::engine {

namespace {

// Words that begin a table constraint rather than a column definition.
bool starts_table_constraint(const Token& token)
{
    return token.is_word("CONSTRAINT") || token.is_word("PRIMARY") || token.is_word("UNIQUE") || token.is_word("CHECK")
        || token.is_word("FOREIGN");
}

// The index of the first token inside the parentheses of a CREATE TABLE's column list, or 0.
std::size_t body_start(const std::vector<Token>& tokens)
{
    if (tokens.empty() || !tokens[0].is_word("CREATE"))
        return 0;
    for (std::size_t i = 1; i < tokens.size(); ++i) {
        const auto& token = tokens[i];
        if (token.is_word("VIRTUAL") || token.is_word("AS") || token.kind == Token::Kind::End)
            return 0;
        if (token.is_symbol("("))
            return i + 1;
    }
    return 0;
}

// The name given with CONSTRAINT to the constraint whose first word is at `i`, or empty.
std::string constraint_name_before(const std::vector<Token>& tokens, std::size_t i)
{
    if (i >= 2 && tokens[i - 2].is_word("CONSTRAINT") && tokens[i - 1].is_name())
        return tokens[i - 1].name();
    return {};
}

// Walks the tokens inside the parentheses that open just before `first`, up to the one that
// closes them or the end of the text. Each token other than a parenthesis goes to
// `visit(i, depth)`, depth 1 being the outermost level, which returns the index of the last
// token it read. Returns the index of the closing parenthesis, or of the end.
template<class Visit>
std::size_t walk_parenthesised(const std::vector<Token>& tokens, std::size_t first, Visit visit)
{
    std::size_t i = first;
    for (int depth = 1; i < tokens.size() && tokens[i].kind != Token::Kind::End; ++i) {
        const auto& token = tokens[i];
        if (token.is_symbol("("))
            ++depth;
        else if (!token.is_symbol(")"))
            i = visit(i, depth);
        else if (--depth == 0)
            break;
    }
    return i;
}

// Finds the key clauses of a CREATE TABLE text.
class KeyScanner {
public:
    explicit KeyScanner(const std::vector<Token>& tokens)
        : m_tokens(tokens)
    {
    }

    KeyClauses run()
    {
        std::size_t i = body_start(m_tokens);
        if (i == 0)
            return {};
        std::string column;
        bool element_start = true;
        bool foreign = false;
        walk_parenthesised(m_tokens, i, [&](std::size_t at, int depth) {
            const auto& token = m_tokens[at];
            if (depth != 1)
                return at;
            if (token.is_symbol(",")) {
                element_start = true;
                foreign = false;
                return at;
            }
            if (element_start) {
                element_start = false;
                column = starts_table_constraint(token) || !token.is_name() ? std::string() : token.name();
                if (!column.empty())
                    return at;
            }
            return read_clause(at, column, foreign);
        });
        return std::move(m_keys);
    }

private:
    // Reads a key clause that starts at `i`, if one does; returns the index of its last token read.
    std::size_t read_clause(std::size_t i, const std::string& column, bool& foreign)
    {
        const auto& token = m_tokens[i];
        bool key_follows = m_tokens[i + 1].is_word("KEY");
        if (token.is_word("PRIMARY") && key_follows) {
            KeyClause clause { constraint_name_before(m_tokens, i), {} };
            i = columns_of(i + 2, column, clause.columns);
            if (!m_keys.primary_key)
                m_keys.primary_key = std::move(clause);
        } else if (token.is_word("UNIQUE")) {
            KeyClause clause { constraint_name_before(m_tokens, i), {} };
            i = columns_of(i + 1, column, clause.columns);
            m_keys.unique_keys.push_back(std::move(clause));
        } else if (token.is_word("FOREIGN") && key_follows) {
            foreign = true;
            KeyClause clause { constraint_name_before(m_tokens, i), {} };
            i = columns_of(i + 2, std::string(), clause.columns);
            m_keys.foreign_keys.push_back(std::move(clause));
        } else if (token.is_word("REFERENCES") && !foreign && !column.empty()) {
            m_keys.foreign_keys.push_back({ constraint_name_before(m_tokens, i), { column } });
        }
        return i;
    }

    // A table constraint's parenthesised column list at `open`, or the column of a column
    // constraint; returns the index of the last token read.
    std::size_t columns_of(std::size_t open, const std::string& column, std::vector<std::string>& columns) const
    {
        if (!m_tokens[open].is_symbol("(")) {
            if (!column.empty())
                columns.push_back(column);
            return open - 1;
        }
        bool item_start = true;
        auto i = walk_parenthesised(m_tokens, open + 1, [&](std::size_t at, int depth) {
            const auto& token = m_tokens[at];
            if (depth == 1 && token.is_symbol(","))
                item_start = true;
            else if (depth == 1 && item_start && token.is_name()) {
                columns.push_back(token.name());
                item_start = false;
            }
            return at;
        });
        return m_tokens[i].kind == Token::Kind::End ? i - 1 : i;
    }

    const std::vector<Token>& m_tokens;
    KeyClauses m_keys;
};

class CheckScanner {
public:
    CheckScanner(std::string_view text, const std::vector<Token>& tokens, std::span<const std::string> columns)
        : m_text(text)
        , m_tokens(tokens)
    {
        // The first of columns whose names differ in ASCII case only wins, as a linear search would.
        for (const auto& column : columns)
            m_columns_by_name.emplace(ascii_lower(column), &column);
    }

    std::vector<CheckClause> run()
    {
        std::size_t i = body_start(m_tokens);
        if (i == 0)
            return {};
        std::string column;
        bool element_start = true;
        walk_parenthesised(m_tokens, i, [&](std::size_t at, int depth) {
            const auto& token = m_tokens[at];
            if (depth != 1)
                return at;
            if (token.is_symbol(",")) {
                element_start = true;
                return at;
            }
            if (element_start) {
                element_start = false;
                column = starts_table_constraint(token) || !token.is_name() ? std::string() : token.name();
            }
            if (token.is_word("CHECK") && m_tokens[at + 1].is_symbol("("))
                return read_check(at, column);
            return at;
        });
        return std::move(m_checks);
    }

private:
    // Reads the CHECK at `check`; returns the index of its closing parenthesis.
    std::size_t read_check(std::size_t check, const std::string& column)
    {
        CheckClause clause;
        clause.name = constraint_name_before(m_tokens, check);
        std::size_t open = check + 1;
        auto i = walk_parenthesised(m_tokens, open + 1, [&](std::size_t at, int) {
            const auto& token = m_tokens[at];
            if (token.is_name() && !(token.kind == Token::Kind::Word && m_tokens[at + 1].is_symbol("(")))
                mention(clause, token.name());
            return at;
        });
        std::size_t from = m_tokens[open].offset + 1;
        clause.expression = std::string(m_text.substr(from, m_tokens[i].offset - from));
        if (clause.columns.empty() && !column.empty())
            mention(clause, column);
        m_checks.push_back(std::move(clause));
        return i;
    }

    static std::string ascii_lower(std::string_view name)
    {
        std::string lower(name);
        for (auto& c : lower) {
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c + 32);
        }
        return lower;
    }

    void mention(CheckClause& clause, std::string_view name) const
    {
        auto found = m_columns_by_name.find(ascii_lower(name));
        if (found == m_columns_by_name.end())
            return;
        const auto& column = *found->second;
        if (std::find(clause.columns.begin(), clause.columns.end(), column) == clause.columns.end())
            clause.columns.push_back(column);
    }

    std::string_view m_text;
    std::unordered_map<std::string, const std::string*> m_columns_by_name;
    const std::vector<Token>& m_tokens;
    std::vector<CheckClause> m_checks;
};

}

KeyClauses read_key_clauses(std::string_view create_table)
{
    auto tokens = tokenize(create_table);
    return KeyScanner(tokens).run();
}

std::vector<CheckClause> read_checks(std::string_view create_table, std::span<const std::string> columns)
{
    auto tokens = tokenize(create_table);
    return CheckScanner(create_table, tokens, columns).run();
}

TableClauses read_table_clauses(std::string_view create_table, std::span<const std::string> columns)
{
    auto tokens = tokenize(create_table);
    return { CheckScanner(create_table, tokens, columns).run(), KeyScanner(tokens).run() };
}

}
