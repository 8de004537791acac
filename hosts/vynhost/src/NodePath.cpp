/*
 * Finds a tree node from a textual path, either "#12" for a node number or texts joined by '/'
 * from the top level down. parse_node_path turns the string into a NodePath without touching a
 * tree, lookup_node walks a tree with it and yields null for no match, and find_node joins both
 * and throws instead.
 */
#include "vyn/host/NodePath.h"

#include "vyn/runtime/Error.h"

#include <algorithm>
#include <fmt/format.h>

namespace vyn::host {

namespace {

std::optional<std::int32_t> index_of(StringView path)
{
    if (path.size() < 2 || path[0] != u'#')
        return std::nullopt;
    // Anything above this names no node of a tree, however many digits follow.
    constexpr std::int32_t kLimit = 1 << 20;
    std::int32_t value = 0;
    for (char16_t c : path.substr(1)) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        // The clamp runs after every digit, so the product stays near ten million at most and
        // cannot overflow 32 bits.
        value = std::min(value * 10 + (c - u'0'), kLimit);
    }
    return value;
}

// The first match wins, so a later sibling with the same text is reached only by number.
Ref<widgets::Node> sibling_with_text(Ref<widgets::Node> node, StringView text)
{
    while (node && node->text() != text)
        node = node->next();
    return node;
}

}

NodePath parse_node_path(StringView path)
{
    NodePath parsed;
    if ((parsed.index = index_of(path)))
        return parsed;
    // One text exists from the start, so an empty path holds one empty text and "a/" ends in one.
    parsed.texts.emplace_back();
    for (std::size_t i = 0; i < path.size(); ++i) {
        char16_t c = path[i];
        if (c == u'/') {
            parsed.texts.emplace_back();
            continue;
        }
        if (c == u'\\') {
            if (i + 1 == path.size() || (path[i + 1] != u'/' && path[i + 1] != u'\\'))
                throw Error(errc::invalid_argument,
                    fmt::format("{}: in the node path '{}' a backslash must come before '/' or '\\'",
                        standard_message(errc::invalid_argument), to_utf8(path)));
            c = path[++i];
        }
        parsed.texts.back() += c;
    }
    return parsed;
}

Ref<widgets::Node> lookup_node(const widgets::TreeView& tree, const NodePath& path)
{
    const auto& nodes = tree.nodes();
    if (path.index) {
        // Checked before the cast to 16 bits, which would turn 65537 into 1.
        if (*path.index < 1 || *path.index > nodes.count())
            return nullptr;
        return nodes.item(static_cast<std::int16_t>(*path.index));
    }
    Ref<widgets::Node> node = nodes.top_level_count() > 0 ? nodes.top_level(0) : nullptr;
    for (std::size_t depth = 0; node && depth < path.texts.size(); ++depth) {
        node = sibling_with_text(std::move(node), path.texts[depth]);
        // Go down only while another text follows, or the result would be the match's child.
        if (node && depth + 1 < path.texts.size())
            node = node->child();
    }
    return node;
}

Ref<widgets::Node> find_node(const widgets::TreeView& tree, StringView path)
{
    if (auto node = lookup_node(tree, parse_node_path(path)))
        return node;
    throw Error(errc::element_not_found,
        fmt::format("{}: no node at path '{}'", standard_message(errc::element_not_found), to_utf8(path)));
}

}
