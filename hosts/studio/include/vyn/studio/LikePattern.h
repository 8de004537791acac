#pragma once

#include <QString>

namespace vyn::studio {

// `text` in upper case with LIKE's wildcards and the escape character escaped by a backslash, for
// a pattern that takes it literally (with ESCAPE '\').
QString like_literal(const QString& text);

}
