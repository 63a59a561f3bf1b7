/*
 * Computes all sizes first, so that the headers, palette and padded rows can be written in a
 * single pass with nothing patched later.
 */
#include "bmp_writer.h"

#include "byte_writer.h"

namespace avigen {

std::vector<std::uint8_t> writeBmp(const IndexedImage& image, const Palette& palette) {
  constexpr std::uint32_t kHeaders = 14 + 40 + 256 * 4;
  // Rounds up to a multiple of 4: a width of 93 gives 96, so each row ends in 3 zeros.
  const std::uint32_t stride = (static_cast<std::uint32_t>(image.width) + 3u) & ~3u;
  const std::uint32_t pixelBytes = stride * static_cast<std::uint32_t>(image.height);
  ByteWriter out;
  out.fourcc("BM");
  out.u32(kHeaders + pixelBytes);
  out.u32(0);  // reserved
  out.u32(kHeaders);
  out.u32(40);
  out.u32(static_cast<std::uint32_t>(image.width));
  out.u32(static_cast<std::uint32_t>(image.height));
  out.u16(1);
  out.u16(8);
  out.u32(0);  // BI_RGB
  out.u32(pixelBytes);
  out.u32(3780);  // 96 dots per inch
  out.u32(3780);
  out.u32(256);
  out.u32(0);
  for (const Rgb& c : palette) {
    out.u8(c.blue);
    out.u8(c.green);
    out.u8(c.red);
    out.u8(0);
  }
  // The image stores its top row first, so the rows are walked backwards.
  for (int y = image.height - 1; y >= 0; --y) {
    for (int x = 0; x < image.width; ++x) out.u8(image.at(x, y));
    out.zeros(stride - static_cast<std::uint32_t>(image.width));
  }
  return out.bytes();
}

}  // namespace avigen
