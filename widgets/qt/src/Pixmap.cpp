#include "vyn/widgets/qt/Pixmap.h"

#include <QImage>

namespace vyn::widgets::qt {

QPixmap pixmap_of(const Image& image, int scale)
{
    auto rgba = image.rgba();
    QImage pixels(rgba.data(), image.width(), image.height(), image.width() * 4, QImage::Format_RGBA8888);
    // copy(): the QImage above only borrows the bytes.
    auto pixmap = QPixmap::fromImage(pixels.copy());
    pixmap.setDevicePixelRatio(scale);
    return pixmap;
}

}
