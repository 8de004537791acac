#pragma once

#include "vyn/widgets/Image.h"

namespace vyn::widgets {

// Draws on an image from an origin; what falls outside the image is clipped.
class Painter {
public:
    Painter(Image& image, int origin_x, int origin_y) noexcept
        : m_image(image)
        , m_x(origin_x)
        , m_y(origin_y)
    {
    }

    void point(int x, int y, Colour colour) noexcept { m_image.set_pixel(m_x + x, m_y + y, colour); }
    void fill(int x, int y, int width, int height, Colour colour) noexcept;
    void frame(int x, int y, int width, int height, Colour colour) noexcept;
    void line(int x0, int y0, int x1, int y1, Colour colour) noexcept;
    // The ellipse inside the box, filled.
    void ellipse(int x, int y, int width, int height, Colour colour) noexcept;

private:
    Image& m_image;
    int m_x = 0;
    int m_y = 0;
};

}
