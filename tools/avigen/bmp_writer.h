#pragma once
// Writes a palette image as an uncompressed 8-bit Windows bitmap file
// (BITMAPFILEHEADER, BITMAPINFOHEADER, 256-colour palette, rows bottom row
// first, each padded to 4 bytes).

#include <cstdint>
#include <vector>

#include "indexed_image.h"

namespace avigen {

std::vector<std::uint8_t> writeBmp(const IndexedImage& image, const Palette& palette);

}  // namespace avigen
