#pragma once
// 8-bit run-length encoding (BI_RLE8) of a palette image.
//
// The stream holds rows bottom row first. Each row is a sequence of runs,
// two bytes each (a count of 1 to 255 and a palette index), and ends with
// the end-of-line code 00 00; the last row ends with the end-of-bitmap code
// 00 01 instead. Absolute mode is not used.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "indexed_image.h"

namespace avigen {

// The shortest encoding made of runs only.
std::vector<std::uint8_t> encodeRle8(const IndexedImage& image);

// An encoding of exactly `size` bytes: the shortest one with its longest
// runs split in two until the stream reaches `size`. Every byte is a real
// run of the picture; nothing is padding. REQUIRES: `size` is even and at
// least the shortest encoding's size, and the picture has pixels enough.
std::vector<std::uint8_t> encodeRle8ToSize(const IndexedImage& image, std::size_t size);

}  // namespace avigen
