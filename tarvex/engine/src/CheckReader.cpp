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

class CheckScanner {
public:
    CheckScanner(std::string_view text, std::span<const std::string> columns)
        : m_text(text)
        , m_tokens(tokenize(text))
    {
        // The first of columns whose names differ in ASCII case only wins, as a linear search would.
        for (const auto& column : columns)
            m_columns_by_name.emplace(ascii_lower(column), &column);
    }

    std::vector<CheckClause> run()
    {
        std::size_t i = body_start();
        if (i == 0)
            return {};
        std::string column;
        bool element_start = true;
        int depth = 1;
        for (; i < m_tokens.size() && depth > 0 && m_tokens[i].kind != Token::Kind::End; ++i) {
            const auto& token = m_tokens[i];
            if (token.is_symbol("(")) {
                ++depth;
                continue;
            }
            if (token.is_symbol(")")) {
                --depth;
                continue;
            }
            if (depth != 1)
                continue;
            if (token.is_symbol(",")) {
                element_start = true;
                continue;
            }
            if (element_start) {
                element_start = false;
                column = starts_table_constraint(token) || !token.is_name() ? std::string() : token.name;
            }
            if (token.is_word("CHECK") && m_tokens[i + 1].is_symbol("("))
                i = read_check(i, column);
        }
        return std::move(m_checks);
    }

private:
    // The index of the first token inside the parentheses of the column list, or 0.
    std::size_t body_start() const
    {
        if (m_tokens.empty() || !m_tokens[0].is_word("CREATE"))
            return 0;
        for (std::size_t i = 1; i < m_tokens.size(); ++i) {
            const auto& token = m_tokens[i];
            if (token.is_word("VIRTUAL") || token.is_word("AS") || token.kind == Token::Kind::End)
                return 0;
            if (token.is_symbol("("))
                return i + 1;
        }
        return 0;
    }

    // Reads the CHECK at `check`; returns the index of its closing parenthesis.
    std::size_t read_check(std::size_t check, const std::string& column)
    {
        CheckClause clause;
        if (check >= 2 && m_tokens[check - 2].is_word("CONSTRAINT") && m_tokens[check - 1].is_name())
            clause.name = m_tokens[check - 1].name;
        std::size_t open = check + 1;
        std::size_t i = open + 1;
        for (int depth = 1; m_tokens[i].kind != Token::Kind::End; ++i) {
            const auto& token = m_tokens[i];
            if (token.is_symbol("("))
                ++depth;
            else if (token.is_symbol(")") && --depth == 0)
                break;
            else if (token.is_name() && !(token.kind == Token::Kind::Word && m_tokens[i + 1].is_symbol("(")))
                mention(clause, token.name);
        }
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
    std::vector<Token> m_tokens;
    std::vector<CheckClause> m_checks;
};

}

std::vector<CheckClause> read_checks(std::string_view create_table, std::span<const std::string> columns)
{
    return CheckScanner(create_table, columns).run();
}

}
