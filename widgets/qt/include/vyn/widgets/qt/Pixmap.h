#pragma once

#include "vyn/widgets/Image.h"

#include <QPixmap>

namespace vyn::widgets::qt {

// The image as a pixmap of `scale` pixels a unit, its mask transparent.
QPixmap pixmap_of(const Image& image, int scale = 1);

}
