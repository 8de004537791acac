#include "vyn/widgets/ImageList.h"

#include "Glyphs.h"
#include "vyn/runtime/Error.h"

#include <algorithm>
#include <fmt/format.h>
#include <iterator>

namespace vyn::widgets {

namespace {

// The defaults let a table row stop early: the "DB" entry gives only key and glyph, and so has no
// marker, no tick box and no owner mark.
struct ImageDescription {
    StringView key;
    Glyph glyph;
    Marker marker = Marker::None;
    Tick tick = Tick::None;
    bool other_owner = false;
};

constexpr bool kOtherOwner = true;

// In index order: the keys are fixed, and so is their order.
constexpr ImageDescription kImages[] = {
    { u"DB", Glyph::Database },
    { u"User", Glyph::User },
    { u"Package", Glyph::Package, Marker::None, Tick::Unticked },
    { u"SelPackage", Glyph::Package, Marker::None, Tick::Ticked },
    { u"Procedure", Glyph::Procedure, Marker::None, Tick::Unticked },
    { u"SelProcedure", Glyph::Procedure, Marker::None, Tick::Ticked },
    { u"Table", Glyph::Table, Marker::None, Tick::Unticked },
    { u"SelTable", Glyph::Table, Marker::None, Tick::Ticked },
    { u"rTable", Glyph::Table, Marker::None, Tick::Unticked, kOtherOwner },
    { u"rSelTable", Glyph::Table, Marker::None, Tick::Ticked, kOtherOwner },
    { u"rCol", Glyph::Column, Marker::None, Tick::Unticked, kOtherOwner },
    { u"rSelCol", Glyph::Column, Marker::None, Tick::Ticked, kOtherOwner },
    { u"Col", Glyph::Column, Marker::None, Tick::Unticked },
    { u"SelCol", Glyph::Column, Marker::None, Tick::Ticked },
    { u"cCol", Glyph::Column, Marker::Check, Tick::Unticked },
    { u"rcCol", Glyph::Column, Marker::Check, Tick::Unticked, kOtherOwner },
    { u"rcSelCol", Glyph::Column, Marker::Check, Tick::Ticked, kOtherOwner },
    { u"fCol", Glyph::Column, Marker::ForeignKey, Tick::Unticked },
    { u"pCol", Glyph::Column, Marker::PrimaryKey, Tick::Unticked },
    { u"rfCol", Glyph::Column, Marker::ForeignKey, Tick::Unticked, kOtherOwner },
    { u"rfSelCol", Glyph::Column, Marker::ForeignKey, Tick::Ticked, kOtherOwner },
    { u"cSelCol", Glyph::Column, Marker::Check, Tick::Ticked },
    { u"fSelCol", Glyph::Column, Marker::ForeignKey, Tick::Ticked },
    { u"pSelCol", Glyph::Column, Marker::PrimaryKey, Tick::Ticked },
    { u"rpCol", Glyph::Column, Marker::PrimaryKey, Tick::Unticked, kOtherOwner },
    { u"rpSelCol", Glyph::Column, Marker::PrimaryKey, Tick::Ticked, kOtherOwner },
};

// The tick box and the other-owner mark on the left, the node's picture in the 16 x 16 cell on the right.
constexpr int kCellX = ImageList::kWidth - 16;

Image draw(const ImageDescription& description, int scale)
{
    Image image(ImageList::kWidth * scale, ImageList::kHeight * scale);
    Painter strip(image, 0, 0, scale);
    Painter cell(image, kCellX, 0, scale);
    draw_tick_box(strip, description.tick);
    if (description.other_owner)
        draw_other_owner_mark(strip);
    draw_glyph(cell, description.glyph, description.other_owner ? Colour::Magenta : Colour::Blue);
    draw_marker(cell, description.marker);
    return image;
}

}

ImageList::ImageList()
    : m_images(std::size(kImages))
{
    for (const auto& description : kImages)
        m_keys.emplace_back(description.key);
}

// An unknown key gives 0, which slot() rejects, so passing the result on unchecked throws rather
// than showing a wrong picture. "User" is the second entry: its distance from the start is 1 and
// the result is 2.
std::int16_t ImageList::index_of(StringView key) const noexcept
{
    auto found = std::find(m_keys.begin(), m_keys.end(), key);
    return found == m_keys.end() ? 0 : static_cast<std::int16_t>(found - m_keys.begin() + 1);
}

const String& ImageList::key_at(std::int16_t index) const
{
    return m_keys[slot(index)];
}

const Image& ImageList::image(std::int16_t index) const
{
    auto at = slot(index);
    auto& image = m_images[at];
    if (!image)
        image = draw(kImages[at], 1);
    return *image;
}

Image ImageList::image_at_scale(std::int16_t index, int scale) const
{
    return draw(kImages[slot(index)], scale);
}

// Index 1 gives slot 0; zero, negative values and anything above count() throw before a vector is
// touched.
std::size_t ImageList::slot(std::int16_t index) const
{
    if (index < 1 || index > count())
        throw Error(errc::index_out_of_bounds,
            fmt::format("{}: the image list has no image {} (it holds {})", standard_message(errc::index_out_of_bounds),
                index, count()));
    return static_cast<std::size_t>(index - 1);
}

Image toolbox_bitmap(int scale)
{
    Image image(16 * scale, 15 * scale);
    Painter picture(image, 0, 0, scale);
    draw_small_tree(picture);
    return image;
}

}
