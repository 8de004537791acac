#pragma once

#include "vyn/widgets/Image.h"

#include <cstdint>
#include <vector>

namespace vyn::widgets {

// The image as a BMP file of 4 bits a pixel with the VGA palette (file header, 40-byte info
// header, 16 palette entries, rows bottom up padded to 4 bytes).
std::vector<std::uint8_t> encode_bmp(const Image& image);

}
