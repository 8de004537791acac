#include "ArrayText.h"

#include <algorithm>
#include <charconv>

namespace tarvex::postgres {

namespace {

using Elements = std::vector<std::optional<std::string>>;

// A quoted element from just after its opening quote; false where the quote is not closed.
bool read_quoted(std::string_view text, std::size_t& at, std::string& element)
{
    while (at < text.size()) {
        char c = text[at++];
        if (c == '"')
            return true;
        if (c == '\\') {
            if (at == text.size())
                return false;
            c = text[at++];
        }
        element += c;
    }
    return false;
}

// An unquoted element up to the next delimiter; "NULL" in any case is the null element.
std::optional<std::string> read_bare(std::string_view text, std::size_t& at)
{
    auto end = text.find_first_of(",}", at);
    auto word = text.substr(at, end == std::string_view::npos ? text.size() - at : end - at);
    at += word.size();
    if (word.size() == 4 && (word[0] | 0x20) == 'n' && (word[1] | 0x20) == 'u' && (word[2] | 0x20) == 'l'
        && (word[3] | 0x20) == 'l')
        return std::nullopt;
    return std::string(word);
}

// One element at `at`, moving past it; false where the text ends or is malformed there.
bool read_element(std::string_view text, std::size_t& at, Elements& elements)
{
    if (at < text.size() && text[at] == '"') {
        std::string element;
        ++at;
        if (!read_quoted(text, at, element))
            return false;
        elements.emplace_back(std::move(element));
        return true;
    }
    if (at >= text.size() || text[at] == ',' || text[at] == '}' || text[at] == '{')
        return false;
    elements.push_back(read_bare(text, at));
    return true;
}

}

std::optional<Elements> array_elements(std::string_view text)
{
    if (text.size() < 2 || text.front() != '{')
        return std::nullopt;
    Elements elements;
    elements.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), ',')) + 1);
    std::size_t at = 1;
    if (text[at] == '}')
        return at + 1 == text.size() ? std::optional(elements) : std::nullopt;
    while (read_element(text, at, elements)) {
        if (at < text.size() && text[at] == ',') {
            ++at;
            continue;
        }
        if (at + 1 == text.size() && text[at] == '}')
            return elements;
        break;
    }
    return std::nullopt;
}

std::vector<unsigned> vector_numbers(std::string_view text)
{
    std::vector<unsigned> numbers;
    const char* at = text.data();
    const char* end = text.data() + text.size();
    while (at < end) {
        if (*at == ' ') {
            ++at;
            continue;
        }
        unsigned number = 0;
        auto [next, error] = std::from_chars(at, end, number);
        if (error != std::errc())
            break;
        numbers.push_back(number);
        at = next;
    }
    return numbers;
}

}
