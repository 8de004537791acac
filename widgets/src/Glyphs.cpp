#include "Glyphs.h"

namespace vyn::widgets {

namespace {

using enum Colour;

void draw_database(Painter& cell)
{
    // A cylinder: outline first, then the faces inside it.
    cell.ellipse(1, 9, 14, 6, Black);
    cell.fill(1, 3, 14, 9, Black);
    cell.ellipse(2, 9, 12, 5, Cyan);
    cell.fill(2, 3, 12, 9, Cyan);
    cell.ellipse(1, 0, 14, 6, Black);
    cell.ellipse(2, 1, 12, 4, LightCyan);
    cell.line(3, 8, 12, 8, LightCyan);
}

void draw_user(Painter& cell)
{
    // The body runs from row 9 to row 22, past the 16-row cell, so only its upper half shows, as
    // shoulders.
    cell.ellipse(2, 9, 12, 14, Black);
    cell.ellipse(3, 10, 10, 12, Blue);
    cell.ellipse(4, 0, 8, 9, Black);
    cell.ellipse(5, 1, 6, 7, Yellow);
}

void draw_package(Painter& cell)
{
    // A box seen from the front right: top and side faces slanting back by four pixels.
    for (int k = 0; k <= 4; ++k) {
        cell.line(1 + k, 5 - k, 10 + k, 5 - k, Black);
        cell.line(10 + k, 5 - k, 10 + k, 14 - k, Black);
    }
    // Repaints the inside of the black faces one pixel short at both ends: for k = 1 the top goes
    // from column 3 to 10 where black went from 2 to 11.
    for (int k = 1; k <= 3; ++k) {
        cell.line(2 + k, 5 - k, 9 + k, 5 - k, Yellow);
        cell.line(10 + k, 6 - k, 10 + k, 13 - k, Brown);
    }
    cell.frame(1, 5, 10, 10, Black);
    cell.fill(2, 6, 8, 8, Brown);
    cell.fill(5, 6, 2, 8, Yellow);
}

void draw_procedure(Painter& cell)
{
    // A gear: eight teeth around a wheel with a hole.
    constexpr int teeth[8][2]
        = { { 6, 0 }, { 11, 2 }, { 13, 6 }, { 11, 11 }, { 6, 13 }, { 2, 11 }, { 0, 6 }, { 2, 2 } };
    for (auto [x, y] : teeth)
        cell.fill(x, y, 3, 3, DarkGrey);
    cell.ellipse(2, 2, 12, 12, DarkGrey);
    cell.ellipse(4, 4, 8, 8, LightGrey);
    // The hole comes out transparent, as Image::rgba gives kMask pixels an alpha of 0.
    cell.ellipse(6, 6, 4, 4, Image::kMask);
}

void draw_table(Painter& cell, Colour header)
{
    cell.frame(0, 2, 16, 12, Black);
    cell.fill(1, 3, 14, 10, White);
    cell.fill(1, 3, 14, 3, header);
    cell.line(1, 9, 14, 9, DarkGrey);
    // The column lines start at row 6, right below the header in rows 3 to 5.
    for (int x : { 5, 10 })
        cell.line(x, 6, x, 12, DarkGrey);
}

// Keeps to columns 1 to 6 of the cell; the markers start at column 8.
void draw_column(Painter& cell, Colour header)
{
    cell.frame(1, 1, 6, 14, Black);
    cell.fill(2, 2, 4, 12, White);
    cell.fill(2, 2, 4, 3, header);
    for (int y : { 8, 11 })
        cell.line(2, y, 5, y, DarkGrey);
}

void draw_key(Painter& cell)
{
    cell.ellipse(8, 1, 7, 7, Brown);
    cell.ellipse(10, 3, 3, 3, Image::kMask);
    cell.fill(10, 8, 2, 7, Brown);
    cell.fill(12, 11, 2, 1, Brown);
    cell.fill(12, 13, 2, 1, Brown);
}

void draw_link(Painter& cell)
{
    cell.frame(8, 2, 5, 7, Blue);
    // Overlaps the first frame in columns 11 and 12 and rows 7 and 8, so the two look hooked
    // together.
    cell.frame(11, 7, 5, 7, Blue);
}

void draw_check(Painter& cell)
{
    // A check mark, two pixels thick.
    for (int thickness = 0; thickness < 2; ++thickness) {
        cell.line(8, 8 + thickness, 10, 11 + thickness, Red);
        cell.line(10, 11 + thickness, 15, 3 + thickness, Red);
    }
}

}

void draw_glyph(Painter& cell, Glyph glyph, Colour header) noexcept
{
    switch (glyph) {
    case Glyph::Database:
        return draw_database(cell);
    case Glyph::User:
        return draw_user(cell);
    case Glyph::Package:
        return draw_package(cell);
    case Glyph::Procedure:
        return draw_procedure(cell);
    case Glyph::Table:
        return draw_table(cell, header);
    case Glyph::Column:
        return draw_column(cell, header);
    }
}

void draw_marker(Painter& cell, Marker marker) noexcept
{
    switch (marker) {
    case Marker::None:
        return;
    case Marker::PrimaryKey:
        return draw_key(cell);
    case Marker::ForeignKey:
        return draw_link(cell);
    case Marker::Check:
        return draw_check(cell);
    }
}

void draw_tick_box(Painter& strip, Tick tick) noexcept
{
    if (tick == Tick::None)
        return;
    strip.frame(1, 4, 10, 10, DarkGrey);
    if (tick == Tick::Unticked) {
        strip.fill(2, 5, 8, 8, White);
        return;
    }
    strip.fill(2, 5, 8, 8, Blue);
    // The second pass repeats the stroke one row lower, which makes the tick two pixels thick.
    for (int thickness = 0; thickness < 2; ++thickness) {
        strip.line(3, 8 + thickness, 5, 10 + thickness, White);
        strip.line(5, 10 + thickness, 8, 6 + thickness, White);
    }
}

void draw_other_owner_mark(Painter& strip) noexcept
{
    // The rows shrink from five pixels to two: a corner triangle that ends at row 3, just above
    // the tick box at row 4.
    for (int y = 0; y < 4; ++y)
        strip.line(0, y, 4 - y, y, Magenta);
}

void draw_small_tree(Painter& picture) noexcept
{
    picture.frame(0, 0, 5, 4, Black);
    picture.fill(1, 1, 3, 2, Yellow);
    picture.line(2, 4, 2, 12, DarkGrey);
    // y is the row of the branch. Its box spans y - 2 to y + 1, so the lower one ends at row 13,
    // within the 15 rows of the toolbox bitmap.
    for (int y : { 7, 12 }) {
        picture.line(3, y, 6, y, DarkGrey);
        picture.frame(7, y - 2, 5, 4, Black);
        picture.fill(8, y - 1, 3, 2, Cyan);
        picture.line(13, y - 1, 15, y - 1, Blue);
    }
    picture.line(6, 1, 10, 1, Blue);
}

}
