#include "output/StatementNames.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

namespace vyn::vyntree {

namespace {

constexpr std::size_t kMaxAliasBytes = 63;

// The UTF-8 text cut to at most `bytes` bytes, at the start of a code point.
std::string cut(std::string text, std::size_t bytes)
{
    if (text.size() <= bytes)
        return text;
    while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80)
        --bytes;
    text.resize(bytes);
    return text;
}

std::string case_blind(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; });
    return text;
}

}

StatementNames::StatementNames(const Ref<Dispatch>& database)
    : m_database(database)
    , m_quote(database ? database->interface_info().id_of("QuotedName") : std::nullopt)
{
}

const String& StatementNames::name(const String& shown)
{
    auto found = m_names.find(shown);
    if (found == m_names.end())
        found = m_names.emplace(shown, quoted(shown)).first;
    return found->second;
}

String StatementNames::quoted(const String& shown)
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

String StatementNames::alias(const String& owner, const String& table, const String& column)
{
    auto base = to_utf8(owner + u"_" + table + u"_" + column);
    auto candidate = cut(base, kMaxAliasBytes);
    for (int number = 2; m_aliases.contains(case_blind(candidate)); ++number) {
        auto suffix = fmt::format("_{}", number);
        candidate = cut(base, kMaxAliasBytes - suffix.size()) + suffix;
    }
    m_aliases.insert(case_blind(candidate));
    return name(from_utf8(candidate));
}

}
