#include "output/StatementNames.h"

#include <algorithm>
#include <array>
#include <string>

namespace vyn::vyntree {

namespace {

constexpr std::size_t kMaxAliasBytes = 63;
// A cut alias, numbered or not, keeps at least this many bytes (a code point is at most four).
constexpr std::size_t kShortestCutAlias = kMaxAliasBytes - 3 - 3;

bool is_high_surrogate(char16_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}

// How many UTF-8 bytes the code unit at `i` starts (a surrogate pair's four on its first half).
std::size_t utf8_bytes_at(StringView text, std::size_t i)
{
    char16_t c = text[i];
    if (c < 0x80)
        return 1;
    if (c < 0x800)
        return 2;
    if (is_high_surrogate(c))
        return 4;
    return c >= 0xDC00 && c <= 0xDFFF ? 0 : 3;
}

std::size_t utf8_length(StringView text)
{
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
        bytes += utf8_bytes_at(text, i);
    return bytes;
}

// The text cut to at most `bytes` bytes of UTF-8, at the start of a code point.
String cut(String text, std::size_t bytes)
{
    // A code unit is at most three bytes of UTF-8 (a surrogate pair four for two).
    if (text.size() * 3 <= bytes)
        return text;
    std::size_t used = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        used += utf8_bytes_at(text, i);
        if (used > bytes) {
            text.resize(i);
            break;
        }
    }
    return text;
}

char16_t folded(char16_t c)
{
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

}

std::size_t StatementNames::CaseBlindHash::operator()(const String& text) const noexcept
{
    std::size_t hash = 14695981039346656037ULL;
    for (char16_t c : text)
        hash = (hash ^ folded(c)) * 1099511628211ULL;
    return hash;
}

bool StatementNames::CaseBlindEqual::operator()(const String& a, const String& b) const noexcept
{
    return std::equal(
        a.begin(), a.end(), b.begin(), b.end(), [](char16_t x, char16_t y) { return folded(x) == folded(y); });
}

const String& NameQuoter::quoted(const Ref<Dispatch>& database, const String& shown)
{
    if (database != m_database) {
        m_database = database;
        m_quote = database ? database->interface_info().id_of("QuotedName") : std::nullopt;
        m_names.clear();
    }
    auto found = m_names.find(shown);
    if (found == m_names.end())
        found = m_names.emplace(shown, ask(shown)).first;
    return found->second;
}

String NameQuoter::ask(const String& shown) const
{
    if (!m_quote)
        return shown;
    try {
        std::array arguments { Variant(shown) };
        return m_database->invoke(*m_quote, InvokeKind::Method, arguments).to_string();
    } catch (const std::exception&) {
        return shown;
    }
}

StatementNames::StatementNames(NameQuoter& quoter, const Ref<Dispatch>& database)
    : m_quoter(quoter)
    , m_database(database)
{
}

void StatementNames::append_qualified_column(
    String& list, const String& owner, const String& table, const String& column)
{
    if (owner != m_owner || table != m_table) {
        m_owner = owner;
        m_table = table;
        const auto& quoted_owner = name(owner);
        const auto& quoted_table = name(table);
        m_qualified_table = quoted_owner + u"." + quoted_table + u".";
        m_table_plain = quoted_owner == owner && quoted_table == table;
    }
    const auto& quoted_column = name(column);
    list.append(m_qualified_table).append(quoted_column).append(u" ");
    // Parts that need no quotes joined by "_" need none either: no keyword holds two underscores.
    bool plain = m_table_plain && quoted_column == column;
    if (plain && !may_repeat(owner, table, column)) {
        list.append(owner).append(u"_").append(table).append(u"_").append(column);
        return;
    }
    auto alias = unique_alias(owner + u"_" + table + u"_" + column);
    list.append(plain ? alias : m_quoter.quoted(m_database, alias));
}

// An alias of three parts without "_" that is shorter than any cut alias can repeat only the
// alias of the same column: it is told apart from the others by its two underscores and its
// length. Any other alias is checked against those given before.
bool StatementNames::may_repeat(const String& owner, const String& table, const String& column)
{
    auto has_underscore = [](const String& part) { return part.find(u'_') != String::npos; };
    if (has_underscore(owner) || has_underscore(table) || has_underscore(column))
        return true;
    std::size_t units = owner.size() + table.size() + column.size() + 2;
    return units * 3 >= kShortestCutAlias
        && utf8_length(owner) + utf8_length(table) + utf8_length(column) + 2 >= kShortestCutAlias;
}

String StatementNames::unique_alias(String base)
{
    auto alias = cut(base, kMaxAliasBytes);
    for (int number = 2; !m_aliases.insert(alias).second; ++number) {
        auto suffix = ascii("_" + std::to_string(number));
        alias = cut(base, kMaxAliasBytes - suffix.size()) + suffix;
    }
    return alias;
}

}
