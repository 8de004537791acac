#include "vyn/studio/LikePattern.h"

namespace vyn::studio {

QString like_literal(const QString& text)
{
    auto literal = text.toUpper();
    literal.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
        .replace(QLatin1Char('%'), QStringLiteral("\\%"))
        .replace(QLatin1Char('_'), QStringLiteral("\\_"));
    return literal;
}

}
