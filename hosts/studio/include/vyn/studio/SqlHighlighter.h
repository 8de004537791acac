#pragma once

#include <QSyntaxHighlighter>

namespace vyn::studio {

// Colours SQL as it is typed: reserved words, strings, quoted names, numbers and comments (a
// block comment across lines too).
class SqlHighlighter final : public QSyntaxHighlighter {
    Q_OBJECT

public:
    enum class Kind { Plain, Keyword, String, QuotedName, Number, Comment };

    explicit SqlHighlighter(QTextDocument* document);

    // What the highlighter makes of the character at `position` of `line`, read as a line alone.
    static Kind kind_at(const QString& line, int position);

protected:
    void highlightBlock(const QString& text) override;
};

}
