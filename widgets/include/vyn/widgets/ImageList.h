#pragma once

#include "vyn/runtime/String.h"
#include "vyn/widgets/Image.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace vyn::widgets {

// The control's image list VynImageList: 26 images of 28 x 16 pixels under the keys that the
// nodes name, in index order. Each image shows a node kind (database, user, package, procedure,
// table, column), whether the node is ticked, a column's constraint marker and whether a table
// belongs to another owner.
class ImageList {
public:
    static constexpr int kWidth = 28;
    static constexpr int kHeight = 16;

    ImageList();

    std::int16_t count() const noexcept { return static_cast<std::int16_t>(m_keys.size()); }
    // The 1-based index of the image with this key (compared exactly), 0 when there is none.
    std::int16_t index_of(StringView key) const noexcept;
    // Both raise errc::index_out_of_bounds for an index outside 1 to count().
    const String& key_at(std::int16_t index) const;
    // Drawn when first asked for (a tree shows few of them), so a list is for one thread at a time.
    const Image& image(std::int16_t index) const;
    // The same picture drawn `scale` times as large (for a screen of that many pixels a unit):
    // lines and curves traced at that resolution, not enlarged.
    Image image_at_scale(std::int16_t index, int scale) const;

private:
    std::size_t slot(std::int16_t index) const;

    std::vector<String> m_keys;
    mutable std::vector<std::optional<Image>> m_images;
};

// The control's toolbox bitmap: a small tree, 16 x 15 pixels, or drawn `scale` times as large.
Image toolbox_bitmap(int scale = 1);

}
