#include "Painter.h"

#include <cstdlib>

namespace vyn::widgets {

void Painter::fill(int x, int y, int width, int height, Colour colour) noexcept
{
    for (int row = y; row < y + height; ++row)
        for (int column = x; column < x + width; ++column)
            point(column, row, colour);
}

void Painter::frame(int x, int y, int width, int height, Colour colour) noexcept
{
    fill(x, y, width, 1, colour);
    fill(x, y + height - 1, width, 1, colour);
    fill(x, y, 1, height, colour);
    fill(x + width - 1, y, 1, height, colour);
}

void Painter::block(int pixel_x, int pixel_y, Colour colour) noexcept
{
    for (int row = 0; row < m_scale; ++row)
        for (int column = 0; column < m_scale; ++column)
            m_image.set_pixel(m_x + pixel_x + column, m_y + pixel_y + row, colour);
}

// Bresenham's line through the scaled pixels, a unit thick.
void Painter::line(int x0, int y0, int x1, int y1, Colour colour) noexcept
{
    x0 *= m_scale;
    y0 *= m_scale;
    x1 *= m_scale;
    y1 *= m_scale;
    int dx = std::abs(x1 - x0);
    int dy = -std::abs(y1 - y0);
    int step_x = x0 < x1 ? 1 : -1;
    int step_y = y0 < y1 ? 1 : -1;
    int error = dx + dy;
    for (;;) {
        block(x0, y0, colour);
        if (x0 == x1 && y0 == y1)
            return;
        int twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            x0 += step_x;
        }
        if (twice <= dx) {
            error += dx;
            y0 += step_y;
        }
    }
}

void Painter::ellipse(int x, int y, int width, int height, Colour colour) noexcept
{
    x *= m_scale;
    y *= m_scale;
    width *= m_scale;
    height *= m_scale;
    // Pixel centres tested against the ellipse, in units of the box (multiplied out, no floats).
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            long long u = 2 * column + 1 - width;
            long long v = 2 * row + 1 - height;
            if (u * u * height * height + v * v * width * width <= 1LL * width * width * height * height)
                m_image.set_pixel(m_x + x + column, m_y + y + row, colour);
        }
    }
}

}
