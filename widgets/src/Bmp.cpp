/*
 * Turns an Image into the bytes of an uncompressed 16-colour BMP file held in memory. The sizes
 * are worked out first, because the headers state them before any pixel is written. Headers,
 * palette and pixel rows then go through a Writer that appends to one vector, so the order of the
 * writes is the layout of the file.
 */
#include "vyn/widgets/Bmp.h"

namespace vyn::widgets {

namespace {

constexpr std::uint32_t kFileHeaderSize = 14;
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::uint32_t kPaletteSize = 16 * 4;
// 96 dots per inch.
constexpr std::uint32_t kPixelsPerMetre = 3780;

class Writer {
public:
    explicit Writer(std::vector<std::uint8_t>& bytes)
        : m_bytes(bytes)
    {
    }

    void u8(std::uint8_t value) { m_bytes.push_back(value); }
    // Low byte first, whatever the byte order of the host: u32(238) appends EE 00 00 00.
    void u16(std::uint16_t value)
    {
        u8(static_cast<std::uint8_t>(value));
        u8(static_cast<std::uint8_t>(value >> 8));
    }
    void u32(std::uint32_t value)
    {
        u16(static_cast<std::uint16_t>(value));
        u16(static_cast<std::uint16_t>(value >> 16));
    }

private:
    std::vector<std::uint8_t>& m_bytes;
};

// An odd width leaves the last byte of a row half used; the column past the edge gives 0 here,
// where Image::pixel would throw.
std::uint8_t nibble(const Image& image, int x, int y)
{
    return x < image.width() ? static_cast<std::uint8_t>(image.pixel(x, y)) : 0;
}

}

std::vector<std::uint8_t> encode_bmp(const Image& image)
{
    auto width = static_cast<std::uint32_t>(image.width());
    auto height = static_cast<std::uint32_t>(image.height());
    // Rows are padded to a multiple of four bytes: at width 9, (36 + 31) / 32 * 4 gives 8, of
    // which the pixel loop writes 5 and the resize adds 3.
    std::uint32_t row_size = (width * 4 + 31) / 32 * 4;
    std::uint32_t pixels_offset = kFileHeaderSize + kInfoHeaderSize + kPaletteSize;
    std::uint32_t file_size = pixels_offset + row_size * height;

    std::vector<std::uint8_t> bytes;
    bytes.reserve(file_size);
    Writer out(bytes);
    out.u8('B');
    out.u8('M');
    out.u32(file_size);
    out.u32(0);
    out.u32(pixels_offset);

    out.u32(kInfoHeaderSize);
    out.u32(width);
    out.u32(height); // positive: rows bottom up
    out.u16(1);
    out.u16(4);
    out.u32(0); // no compression
    out.u32(row_size * height);
    out.u32(kPixelsPerMetre);
    out.u32(kPixelsPerMetre);
    out.u32(16);
    out.u32(16);

    for (Rgb colour : kVgaPalette) {
        out.u8(colour.blue);
        out.u8(colour.green);
        out.u8(colour.red);
        out.u8(0);
    }

    for (int y = image.height() - 1; y >= 0; --y) {
        std::size_t row_start = bytes.size();
        for (int x = 0; x < image.width(); x += 2)
            out.u8(static_cast<std::uint8_t>(nibble(image, x, y) << 4 | nibble(image, x + 1, y)));
        bytes.resize(row_start + row_size, 0);
    }
    return bytes;
}

}
