#include "vyn/studio/SqlHighlighter.h"

#include "vyn/studio/Statement.h"

#include <QTextCharFormat>

namespace vyn::studio {

namespace {

using Kind = SqlHighlighter::Kind;

// A block ends inside a block comment: the next one starts in it.
constexpr int kInComment = 1;

struct Span {
    int start = 0;
    int length = 0;
    Kind kind = Kind::Plain;
};

bool is_word_char(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

// The end of a quoted text from `start` (its opening quote): a doubled quote stays inside.
int quoted_end(const QString& text, int start)
{
    auto quote = text[start];
    int at = start + 1;
    while (at < text.size()) {
        if (text[at] == quote) {
            if (at + 1 < text.size() && text[at + 1] == quote) {
                at += 2;
                continue;
            }
            return at + 1;
        }
        ++at;
    }
    return static_cast<int>(text.size());
}

// The spans of one line, and whether it ends inside a block comment.
std::vector<Span> spans_of(const QString& text, bool in_comment, bool& ends_in_comment)
{
    std::vector<Span> spans;
    int at = 0;
    auto size = static_cast<int>(text.size());
    auto comment_until_close = [&](int from) {
        auto close = text.indexOf(QStringLiteral("*/"), from);
        int end = close < 0 ? size : static_cast<int>(close) + 2;
        spans.push_back({ at, end - at, Kind::Comment });
        in_comment = close < 0;
        at = end;
    };
    if (in_comment)
        comment_until_close(0);
    while (at < size) {
        auto c = text[at];
        auto next = at + 1 < size ? text[at + 1] : QChar();
        if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
            spans.push_back({ at, size - at, Kind::Comment });
            break;
        }
        if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            comment_until_close(at + 2);
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            int end = quoted_end(text, at);
            spans.push_back({ at, end - at, c == QLatin1Char('\'') ? Kind::String : Kind::QuotedName });
            at = end;
            continue;
        }
        if (is_word_char(c)) {
            int end = at;
            while (end < size && is_word_char(text[end]))
                ++end;
            auto word = text.mid(at, end - at);
            auto kind = c.isDigit() ? Kind::Number : is_reserved_word(word) ? Kind::Keyword : Kind::Plain;
            spans.push_back({ at, end - at, kind });
            at = end;
            continue;
        }
        ++at;
    }
    ends_in_comment = in_comment;
    return spans;
}

QTextCharFormat format_of(Kind kind)
{
    QTextCharFormat format;
    switch (kind) {
    case Kind::Keyword:
        format.setForeground(QColor(0x1a, 0x4f, 0xa0));
        format.setFontWeight(QFont::Bold);
        break;
    case Kind::String:
        format.setForeground(QColor(0x2e, 0x7d, 0x32));
        break;
    case Kind::QuotedName:
        format.setForeground(QColor(0x6a, 0x1b, 0x9a));
        break;
    case Kind::Number:
        format.setForeground(QColor(0xa0, 0x4a, 0x00));
        break;
    case Kind::Comment:
        format.setForeground(Qt::gray);
        format.setFontItalic(true);
        break;
    case Kind::Plain:
        break;
    }
    return format;
}

}

SqlHighlighter::SqlHighlighter(QTextDocument* document)
    : QSyntaxHighlighter(document)
{
}

SqlHighlighter::Kind SqlHighlighter::kind_at(const QString& line, int position)
{
    bool ends_in_comment = false;
    for (const auto& span : spans_of(line, false, ends_in_comment))
        if (position >= span.start && position < span.start + span.length)
            return span.kind;
    return Kind::Plain;
}

void SqlHighlighter::highlightBlock(const QString& text)
{
    bool ends_in_comment = false;
    for (const auto& span : spans_of(text, previousBlockState() == kInComment, ends_in_comment))
        if (span.kind != Kind::Plain)
            setFormat(span.start, span.length, format_of(span.kind));
    setCurrentBlockState(ends_in_comment ? kInComment : 0);
}

}
