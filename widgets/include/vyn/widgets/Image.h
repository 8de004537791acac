#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace vyn::widgets {

// The 16 colours of the standard VGA palette, in palette order.
enum class Colour : std::uint8_t {
    Black,
    Blue,
    Green,
    Cyan,
    Red,
    Magenta,
    Brown,
    LightGrey,
    DarkGrey,
    LightBlue,
    LightGreen,
    LightCyan,
    LightRed,
    LightMagenta,
    Yellow,
    White,
};

struct Rgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    friend bool operator==(Rgb, Rgb) = default;
};

inline constexpr std::array<Rgb, 16> kVgaPalette { {
    { 0x00, 0x00, 0x00 },
    { 0x00, 0x00, 0xAA },
    { 0x00, 0xAA, 0x00 },
    { 0x00, 0xAA, 0xAA },
    { 0xAA, 0x00, 0x00 },
    { 0xAA, 0x00, 0xAA },
    { 0xAA, 0x55, 0x00 },
    { 0xAA, 0xAA, 0xAA },
    { 0x55, 0x55, 0x55 },
    { 0x55, 0x55, 0xFF },
    { 0x55, 0xFF, 0x55 },
    { 0x55, 0xFF, 0xFF },
    { 0xFF, 0x55, 0x55 },
    { 0xFF, 0x55, 0xFF },
    { 0xFF, 0xFF, 0x55 },
    { 0xFF, 0xFF, 0xFF },
} };

constexpr Rgb rgb(Colour colour)
{
    return kVgaPalette[static_cast<std::size_t>(colour)];
}

// A 16-colour image, one palette colour a pixel, rows top to bottom. Pixels of the mask colour
// are background: a drawing shows through them.
class Image {
public:
    static constexpr Colour kMask = Colour::LightMagenta;

    // An image of mask colour only.
    Image(int width, int height);

    int width() const noexcept { return m_width; }
    int height() const noexcept { return m_height; }
    // Raises errc::subscript_out_of_range outside the image.
    Colour pixel(int x, int y) const;
    // Outside the image nothing happens, so that drawings clip.
    void set_pixel(int x, int y, Colour colour) noexcept;

    // Four bytes a pixel (red, green, blue, alpha), rows top to bottom; mask pixels are transparent.
    std::vector<std::uint8_t> rgba() const;

    friend bool operator==(const Image&, const Image&) = default;

private:
    bool contains(int x, int y) const noexcept { return x >= 0 && y >= 0 && x < m_width && y < m_height; }

    int m_width = 0;
    int m_height = 0;
    std::vector<Colour> m_pixels;
};

}
