#include "vyn/widgets/ImageList.h"
#include "Support.h"
#include "vyn/widgets/Bmp.h"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace vyn::widgets::test {
namespace {

// The order is part of what is tested: the entry at i must be the image at position i + 1.
const char16_t* const kKeys[] = { u"DB", u"User", u"Package", u"SelPackage", u"Procedure", u"SelProcedure", u"Table",
    u"SelTable", u"rTable", u"rSelTable", u"rCol", u"rSelCol", u"Col", u"SelCol", u"cCol", u"rcCol", u"rcSelCol",
    u"fCol", u"pCol", u"rfCol", u"rfSelCol", u"cSelCol", u"fSelCol", u"pSelCol", u"rpCol", u"rpSelCol" };

std::vector<std::string> split_lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Spells the image row by row, one letter a pixel: colour 0 is 'a', colour 15 is 'p'. The size is
// not part of the text, so only images of equal size compare meaningfully.
std::string pixels_of(const Image& image)
{
    std::string pixels;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            pixels += static_cast<char>('a' + static_cast<int>(image.pixel(x, y)));
    return pixels;
}

TEST(ImageListTest, HoldsTheKeysInIndexOrder)
{
    ImageList images;
    ASSERT_EQ(images.count(), 26);
    for (std::int16_t index = 1; index <= 26; ++index) {
        EXPECT_EQ(images.key_at(index), kKeys[index - 1]);
        EXPECT_EQ(images.index_of(kKeys[index - 1]), index);
    }
    // An unknown key answers 0, which is no valid position, instead of raising. Keys are matched
    // with case, so "db" does not find "DB".
    for (const char16_t* unknown : { u"", u"db", u"DUMNOD", u"SelUser" })
        EXPECT_EQ(images.index_of(unknown), 0);
    for (std::int16_t bad : { std::int16_t(0), std::int16_t(27), std::int16_t(-1) }) {
        expect_error(errc::index_out_of_bounds, [&] { images.key_at(bad); });
        expect_error(errc::index_out_of_bounds, [&] { images.image(bad); });
    }
}

TEST(ImageListTest, EveryImageIsItsOwn)
{
    ImageList images;
    std::set<std::string> distinct;
    for (std::int16_t index = 1; index <= images.count(); ++index) {
        const Image& image = images.image(index);
        EXPECT_EQ(image.width(), 28);
        EXPECT_EQ(image.height(), 16);
        std::string pixels = pixels_of(image);
        // Counts the pixels that are not the mask colour: more than 40 of the 28 * 16 = 448 must
        // be drawn.
        EXPECT_GT(std::count_if(pixels.begin(), pixels.end(), [](char c) { return c != 'a' + int(Image::kMask); }), 40)
            << to_utf8(images.key_at(index)) << " is nearly empty";
        distinct.insert(pixels);
    }
    EXPECT_EQ(distinct.size(), 26U);
}

// Each selected form against its unselected one, and each r form against its plain one.
TEST(ImageListTest, SelectedAndOtherOwnerFormsDiffer)
{
    ImageList images;
    // A missing key is reported and image 1 used in its place, so that the loop goes on to check
    // the remaining keys.
    auto image = [&](const String& key) -> const Image& {
        std::int16_t index = images.index_of(key);
        EXPECT_NE(index, 0) << to_utf8(key);
        return images.image(index == 0 ? 1 : index);
    };
    int pairs = 0;
    for (const char16_t* key : kKeys) {
        String selected = key;
        if (auto at = selected.find(u"Sel"); at != String::npos) {
            // "rcSelCol" has Sel at 2 and becomes "rcCol". The erase works on a copy, because the
            // r check below needs the selected key whole.
            String unselected = String(selected).erase(at, 3);
            EXPECT_NE(image(selected), image(unselected)) << to_utf8(selected);
            ++pairs;
        }
        if (selected.starts_with(u"r")) {
            EXPECT_NE(image(selected), image(selected.substr(1))) << to_utf8(selected);
        }
    }
    // Twelve keys contain Sel; the count shows that the loop really compared them.
    EXPECT_EQ(pairs, 12);
}

// The standard VGA colours, which the saved bitmaps and the toolbox picture are drawn in.
TEST(ImageListTest, ThePaletteIsTheStandardVgaOne)
{
    const std::uint32_t expected[16] = { 0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
        0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF };
    for (int i = 0; i < 16; ++i) {
        Rgb colour = rgb(static_cast<Colour>(i));
        EXPECT_EQ(std::uint32_t(colour.red) << 16 | std::uint32_t(colour.green) << 8 | colour.blue, expected[i])
            << "colour " << i;
    }
    EXPECT_EQ(rgb(Image::kMask), (Rgb { 0xFF, 0x55, 0xFF }));
}

// At scale 2 every image is twice as large with the same colours where its picture is square
// (fills, frames); its curves and slanted lines are traced finer than the image at scale 1
// enlarged, and the rest of them match it.
TEST(ImageListTest, AtScaleTwoCurvesAndSlantsAreTracedNotEnlarged)
{
    ImageList images;
    const std::pair<const char16_t*, bool> cases[] = {
        { u"DB", true },
        { u"User", true },
        { u"Procedure", true },
        { u"cCol", true },
        { u"SelCol", true },
        { u"Col", false },
        { u"Table", false },
    };
    for (const auto& [key, finer] : cases) {
        auto index = images.index_of(key);
        const auto& small = images.image(index);
        auto large = images.image_at_scale(index, 2);
        ASSERT_EQ(large.width(), 2 * small.width()) << to_utf8(key);
        ASSERT_EQ(large.height(), 2 * small.height()) << to_utf8(key);
        Image enlarged(large.width(), large.height());
        for (int y = 0; y < large.height(); ++y)
            for (int x = 0; x < large.width(); ++x)
                enlarged.set_pixel(x, y, small.pixel(x / 2, y / 2));
        EXPECT_EQ(large != enlarged, finer) << to_utf8(key);
        EXPECT_EQ(images.image_at_scale(index, 1), small) << to_utf8(key);
    }
}

// The toolbox bitmap at two pixels a unit: its frames, fills and straight lines as at one, twice
// the size.
TEST(ImageListTest, TheToolboxBitmapAtScaleTwoIsTwiceTheSize)
{
    auto small = toolbox_bitmap();
    auto large = toolbox_bitmap(2);
    ASSERT_EQ(large.width(), 32);
    ASSERT_EQ(large.height(), 30);
    for (int y = 0; y < large.height(); ++y)
        for (int x = 0; x < large.width(); ++x)
            ASSERT_EQ(large.pixel(x, y), small.pixel(x / 2, y / 2)) << x << ", " << y;
}

// Each image pixel by pixel against the drawings kept in images.txt: one hexadecimal digit a
// palette colour, "." for the mask. A run that finds a difference writes what it drew to
// images.txt in the test's working folder, for review and to replace the kept file.
TEST(ImageListTest, EveryImageIsDrawnAsKept)
{
    ImageList images;
    std::string drawn;
    for (std::int16_t index = 1; index <= images.count(); ++index) {
        const Image& image = images.image(index);
        drawn += to_utf8(images.key_at(index)) + "\n";
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                auto colour = image.pixel(x, y);
                drawn += colour == Image::kMask ? '.' : "0123456789abcdef"[static_cast<int>(colour)];
            }
            drawn += "\n";
        }
    }
    std::ostringstream kept;
    kept << std::ifstream(VYN_IMAGES_FILE).rdbuf();
    if (drawn != kept.str()) {
        std::ofstream("images.txt") << drawn;
        auto drawn_lines = split_lines(drawn);
        auto kept_lines = split_lines(kept.str());
        for (std::size_t i = 0; i < std::max(drawn_lines.size(), kept_lines.size()); ++i) {
            auto line = [](const std::vector<std::string>& lines, std::size_t at) {
                return at < lines.size() ? lines[at] : std::string("(none)");
            };
            if (line(drawn_lines, i) != line(kept_lines, i)) {
                ADD_FAILURE() << "line " << i + 1 << " drawn " << line(drawn_lines, i) << ", kept "
                              << line(kept_lines, i);
                break;
            }
        }
    }
}

TEST(ImageListTest, RgbaMakesTheMaskTransparent)
{
    ImageList images;
    const Image& table = images.image(images.index_of(u"Table"));
    auto bytes = table.rgba();
    ASSERT_EQ(bytes.size(), 28U * 16U * 4U);
    for (int y = 0; y < table.height(); ++y) {
        for (int x = 0; x < table.width(); ++x) {
            // Four bytes a pixel, row by row: pixel (3, 2) starts at (2 * 28 + 3) * 4 = 236.
            auto at = static_cast<std::size_t>((y * table.width() + x) * 4);
            Rgb colour = rgb(table.pixel(x, y));
            EXPECT_EQ(Rgb(bytes[at], bytes[at + 1], bytes[at + 2]), colour);
            // Only the alpha byte marks the mask; the colour bytes keep the palette colour even
            // there.
            EXPECT_EQ(bytes[at + 3], table.pixel(x, y) == Image::kMask ? 0 : 255);
        }
    }
}

// Reads a little-endian number of up to four bytes, highest byte first: 76 00 00 00 in hex gives
// 118. The caller must make sure the bytes exist.
std::uint32_t le(const std::vector<std::uint8_t>& bytes, std::size_t at, int size)
{
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | bytes[at + static_cast<std::size_t>(i)];
    return value;
}

// Colours stay within 0 to 15 and differ between neighbours, so swapped pixels or rows show up.
// Pixel (4, 2) is (12 + 10) % 16 = 6.
Image pattern(int width, int height)
{
    Image image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.set_pixel(x, y, static_cast<Colour>((x * 3 + y * 5) % 16));
    return image;
}

class BmpTest : public ::testing::TestWithParam<Image> { };

TEST_P(BmpTest, WritesA4BitFileThatReadsBack)
{
    const Image& image = GetParam();
    auto bytes = encode_bmp(image);
    // Rows take 4 bits a pixel, rounded up to whole groups of 4 bytes: width 5 gives 51 / 32 * 4 =
    // 4 bytes, width 9 gives 67 / 32 * 4 = 8.
    std::uint32_t row_size = (static_cast<std::uint32_t>(image.width()) * 4 + 31) / 32 * 4;
    ASSERT_GE(bytes.size(), 118U);
    EXPECT_EQ(bytes[0], 'B');
    EXPECT_EQ(bytes[1], 'M');
    EXPECT_EQ(le(bytes, 2, 4), bytes.size());
    // The pixels start after 14 bytes of file header, 40 of info header and 16 palette entries of
    // 4 bytes.
    EXPECT_EQ(le(bytes, 10, 4), 118U);
    EXPECT_EQ(le(bytes, 14, 4), 40U);
    EXPECT_EQ(le(bytes, 18, 4), static_cast<std::uint32_t>(image.width()));
    EXPECT_EQ(le(bytes, 22, 4), static_cast<std::uint32_t>(image.height()));
    EXPECT_EQ(le(bytes, 26, 2), 1U);
    EXPECT_EQ(le(bytes, 28, 2), 4U);
    EXPECT_EQ(le(bytes, 30, 4), 0U);
    EXPECT_EQ(le(bytes, 34, 4), row_size * static_cast<std::uint32_t>(image.height()));
    EXPECT_EQ(le(bytes, 46, 4), 16U);
    // Must stop the test on a mismatch, since the pixel loop below indexes by this size.
    ASSERT_EQ(bytes.size(), 118U + row_size * static_cast<std::uint32_t>(image.height()));
    for (std::size_t i = 0; i < 16; ++i) {
        std::size_t at = 54 + i * 4;
        // Palette entries are stored blue, green, red and a zero byte.
        EXPECT_EQ(Rgb(bytes[at + 2], bytes[at + 1], bytes[at]), kVgaPalette[i]);
        EXPECT_EQ(bytes[at + 3], 0);
    }
    for (int y = 0; y < image.height(); ++y) {
        // Rows are stored bottom up: in an image 3 high, row 0 lies two rows after the start of
        // the pixels.
        std::size_t row = 118 + static_cast<std::size_t>(image.height() - 1 - y) * row_size;
        for (int x = 0; x < image.width(); ++x) {
            std::uint8_t byte = bytes[row + static_cast<std::size_t>(x / 2)];
            // Two pixels share a byte, the left one in the high half: 3A in hex is colour 3, then
            // colour 10.
            int index = x % 2 == 0 ? byte >> 4 : byte & 0x0F;
            EXPECT_EQ(index, static_cast<int>(image.pixel(x, y))) << x << "," << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Widgets, BmpTest,
    ::testing::Values(toolbox_bitmap(), ImageList().image(8), pattern(5, 3), pattern(9, 2), pattern(1, 1)));

TEST(ToolboxBitmapTest, IsASmallSixteenColourPicture)
{
    Image bitmap = toolbox_bitmap();
    EXPECT_EQ(bitmap.width(), 16);
    EXPECT_EQ(bitmap.height(), 15);
    std::set<Colour> used;
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 16; ++x)
            used.insert(bitmap.pixel(x, y));
    EXPECT_GE(used.size(), 4U);
    // 16 pixels fill exactly 8 bytes, so these rows need no padding.
    EXPECT_EQ(encode_bmp(bitmap).size(), 118U + 8U * 15U);
    expect_error(errc::subscript_out_of_range, [&] { bitmap.pixel(16, 0); });
}

}
}
