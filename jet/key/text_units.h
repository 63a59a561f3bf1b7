#pragma once
// The units a text sort order weighs, from the UTF-8 text the reader hands
// out: Jet 4 weighs UTF-16 units, Jet 3 weighs the bytes of its Windows-1252
// text. Both fail (std::nullopt) where the text cannot be turned back into
// exactly what the engine stored: malformed UTF-8, or (Jet 3) a character
// that Windows-1252 lacks.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mervane::jet::collation {

std::optional<std::vector<std::uint16_t>> utf16_units(const std::string& utf8);
std::optional<std::vector<std::uint8_t>> cp1252_bytes(const std::string& utf8);
// The same, leaving out the characters Windows-1252 lacks.
std::optional<std::vector<std::uint8_t>> cp1252_bytes_lossy(const std::string& utf8);

// What a text key weighs of a value: its first 255 units, trailing spaces
// left out (the engine indexes no more and pads with spaces).
template <typename Unit>
void trim_for_key(std::vector<Unit>& units) {
  constexpr std::size_t kMaxKeyedUnits = 255;
  if (units.size() > kMaxKeyedUnits) units.resize(kMaxKeyedUnits);
  while (!units.empty() && units.back() == Unit{' '}) units.pop_back();
}

}  // namespace mervane::jet::collation
