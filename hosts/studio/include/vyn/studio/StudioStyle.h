#pragma once

#include <QProxyStyle>

namespace vyn::studio {

// The platform's style, but for the small marks the window shows from its start: the alias
// field's offer of connections, the menu bar's overflow button and the filter's clear button. The
// style reads its own from image files, and reading the first image file loads every image format
// plugin to tell its format: about 2 ms of each start. These are drawn at the size asked instead,
// sharp at any scale.
class StudioStyle final : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    QIcon standardIcon(StandardPixmap pixmap, const QStyleOption* option, const QWidget* widget) const override;
};

}
