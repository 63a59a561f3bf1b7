// UTF-8 to UTF-16 units and to Windows-1252 bytes: see text_units.h.

#include "jet/key/text_units.h"

#include <array>

#include "jet/format/text_codec.h"

namespace mervane::jet::collation {
namespace {

// Decodes UTF-8 strictly, calling `point(code point)` for each: overlong
// forms, surrogates and bytes out of place fail (false), so that a code
// point always stands for what was stored.
template <typename Point>
bool for_each_code_point(const std::string& utf8, Point point) {
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<std::uint8_t>(utf8[i]);
    std::size_t extra = 0;
    std::uint32_t cp = 0, minimum = 0;
    if (lead < 0x80) {
      cp = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      extra = 1, cp = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2, cp = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3, cp = lead & 0x07, minimum = 0x10000;
    } else {
      return false;
    }
    if (i + extra >= utf8.size()) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto next = static_cast<std::uint8_t>(utf8[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (next & 0x3F);
    }
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    point(cp);
    i += extra + 1;
  }
  return true;
}

std::optional<std::vector<std::uint32_t>> code_points(const std::string& utf8) {
  std::vector<std::uint32_t> out;
  out.reserve(utf8.size());
  if (!for_each_code_point(utf8, [&](std::uint32_t cp) { out.push_back(cp); })) return std::nullopt;
  return out;
}

// The byte of each code point Windows-1252 holds, built from the reader's
// own table so that the two stay each other's inverse.
struct Cp1252Inverse {
  std::array<std::int16_t, 0x2200> byte_of{};  // every 1252 character lies below U+2200
  Cp1252Inverse() {
    byte_of.fill(-1);
    for (int b = 0; b < 256; ++b) {
      const std::uint32_t cp = cp1252_code_point(static_cast<std::uint8_t>(b));
      if (cp < byte_of.size()) byte_of[cp] = static_cast<std::int16_t>(b);
    }
  }
};

}  // namespace

std::optional<std::vector<std::uint16_t>> utf16_units(const std::string& utf8) {
  // Every key of text comes through here: straight to units, in one pass.
  std::vector<std::uint16_t> units;
  units.reserve(utf8.size());
  const bool valid = for_each_code_point(utf8, [&](std::uint32_t cp) {
    if (cp < 0x10000) {
      units.push_back(static_cast<std::uint16_t>(cp));
    } else {
      cp -= 0x10000;
      units.push_back(static_cast<std::uint16_t>(0xD800 + (cp >> 10)));
      units.push_back(static_cast<std::uint16_t>(0xDC00 + (cp & 0x3FF)));
    }
  });
  if (!valid) return std::nullopt;
  return units;
}

// Malformed UTF-8 still fails the whole call. Since characters are dropped silently, different
// texts can yield the same bytes.
std::optional<std::vector<std::uint8_t>> cp1252_bytes_lossy(const std::string& utf8) {
  static const Cp1252Inverse inverse;
  const std::optional<std::vector<std::uint32_t>> points = code_points(utf8);
  if (!points) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  for (std::uint32_t cp : *points)
    if (cp < inverse.byte_of.size() && inverse.byte_of[cp] >= 0) bytes.push_back(static_cast<std::uint8_t>(inverse.byte_of[cp]));
  return bytes;
}

std::optional<std::vector<std::uint8_t>> cp1252_bytes(const std::string& utf8) {
  static const Cp1252Inverse inverse;
  const std::optional<std::vector<std::uint32_t>> points = code_points(utf8);
  if (!points) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  bytes.reserve(points->size());
  for (std::uint32_t cp : *points) {
    // The size test comes first because indexing the array is unchecked. One character without a
    // byte fails the whole text.
    if (cp >= inverse.byte_of.size() || inverse.byte_of[cp] < 0) return std::nullopt;
    bytes.push_back(static_cast<std::uint8_t>(inverse.byte_of[cp]));
  }
  return bytes;
}

}  // namespace mervane::jet::collation
