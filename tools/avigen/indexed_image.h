#pragma once
// An 8-bit palette image, rows stored top row first.

#include <array>
#include <cstdint>
#include <vector>

namespace avigen {

struct Rgb {
  std::uint8_t red = 0, green = 0, blue = 0;
};

using Palette = std::array<Rgb, 256>;

struct IndexedImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // width * height palette indices, top row first

  IndexedImage(int w, int h, std::uint8_t fill) : width(w), height(h), pixels(w * h, fill) {}
  std::uint8_t& at(int x, int y) { return pixels[static_cast<std::size_t>(y * width + x)]; }
  std::uint8_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

}  // namespace avigen
