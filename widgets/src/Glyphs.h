#pragma once

#include "Painter.h"

namespace vyn::widgets {

// Pictures of the image list and the toolbox bitmap. Node glyphs fill a 16 x 16 cell; column
// markers sit right of the column bar; the tick box and the other-owner mark use the 12 x 16
// strip left of the cell.

enum class Glyph : std::uint8_t { Database, User, Package, Procedure, Table, Column };
enum class Marker : std::uint8_t { None, PrimaryKey, ForeignKey, Check };
enum class Tick : std::uint8_t { None, Unticked, Ticked };

// Tables and columns show the header colour in their top rows.
void draw_glyph(Painter& cell, Glyph glyph, Colour header) noexcept;
void draw_marker(Painter& cell, Marker marker) noexcept;
void draw_tick_box(Painter& strip, Tick tick) noexcept;
void draw_other_owner_mark(Painter& strip) noexcept;
void draw_small_tree(Painter& picture) noexcept;

}
