/*
 * Keeps the pixels row by row in one vector, filled with kMask until something is drawn. Reading
 * outside the image throws, while writing there is ignored, so a shape may run over the edge.
 * rgba() turns kMask into full transparency.
 */
#include "vyn/widgets/Image.h"

#include "vyn/runtime/Error.h"

namespace vyn::widgets {

Image::Image(int width, int height)
    : m_width(width)
    , m_height(height)
{
    if (width < 0 || height < 0)
        throw Error(errc::invalid_argument, "an image cannot have a negative size");
    // Widened before multiplying, so that a large area does not overflow int; a zero side gives an
    // empty image.
    m_pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), kMask);
}

Colour Image::pixel(int x, int y) const
{
    if (!contains(x, y))
        throw Error(errc::subscript_out_of_range, "the pixel is outside the image");
    return m_pixels[static_cast<std::size_t>(y * m_width + x)];
}

void Image::set_pixel(int x, int y, Colour colour) noexcept
{
    if (contains(x, y))
        m_pixels[static_cast<std::size_t>(y * m_width + x)] = colour;
}

std::vector<std::uint8_t> Image::rgba() const
{
    std::vector<std::uint8_t> bytes;
    bytes.reserve(m_pixels.size() * 4);
    for (Colour colour : m_pixels) {
        Rgb value = rgb(colour);
        bytes.insert(
            bytes.end(), { value.red, value.green, value.blue, colour == kMask ? std::uint8_t(0) : std::uint8_t(255) });
    }
    return bytes;
}

}
