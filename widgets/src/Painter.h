#pragma once

#include "vyn/widgets/Image.h"

namespace vyn::widgets {

// Draws on an image from an origin; what falls outside the image is clipped. At a scale above 1
// a unit is that many pixels a side: fills and frames grow with it, while lines and ellipses are
// traced at the image's own resolution, so that they come out finer than enlarged.
class Painter {
public:
    Painter(Image& image, int origin_x, int origin_y, int scale = 1) noexcept
        : m_image(image)
        , m_x(origin_x * scale)
        , m_y(origin_y * scale)
        , m_scale(scale)
    {
    }

    void point(int x, int y, Colour colour) noexcept { block(x * m_scale, y * m_scale, colour); }
    void fill(int x, int y, int width, int height, Colour colour) noexcept;
    void frame(int x, int y, int width, int height, Colour colour) noexcept;
    void line(int x0, int y0, int x1, int y1, Colour colour) noexcept;
    // The ellipse inside the box, filled.
    void ellipse(int x, int y, int width, int height, Colour colour) noexcept;

private:
    // A unit's square of pixels, from a pixel of the scaled drawing.
    void block(int pixel_x, int pixel_y, Colour colour) noexcept;

    Image& m_image;
    int m_x = 0;
    int m_y = 0;
    int m_scale = 1;
};

}
