// Key bodies of binary and GUID values: see value_keys.h.

#include "jet/key/value_keys.h"

namespace mervane::jet::collation {
namespace {

constexpr std::size_t kRun = 8;
// One above the largest closing count, 8: in an ascending key a longer value sorts after one that
// ends with the same eight bytes.
constexpr std::uint8_t kMoreFollows = 9;

}  // namespace

void append_binary_key(std::span<const std::uint8_t> bytes, bool ascending, std::vector<std::uint8_t>& key) {
  const std::uint8_t flip = ascending ? 0x00 : 0xFF;
  std::size_t at = 0;
  // Strictly greater, so a full last group is left for the closing step. Ten ascending bytes give
  // eight, 9, two, six zeros, 2.
  while (bytes.size() - at > kRun) {
    for (std::size_t i = 0; i < kRun; ++i) key.push_back(static_cast<std::uint8_t>(bytes[at + i] ^ flip));
    key.push_back(kMoreFollows);
    at += kRun;
  }
  if (at == bytes.size()) return;
  const std::size_t last = bytes.size() - at;
  for (std::size_t i = 0; i < kRun; ++i) key.push_back(static_cast<std::uint8_t>((i < last ? bytes[at + i] : 0x00) ^ flip));
  key.push_back(static_cast<std::uint8_t>(last ^ flip));
}

std::array<std::uint8_t, 16> guid_in_printed_order(std::span<const std::uint8_t, 16> stored) {
  // Reverses the first three fields: stored 33 22 11 00 55 44 77 66 becomes 00 11 22 33 44 55 66
  // 77.
  constexpr std::size_t kFrom[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
  std::array<std::uint8_t, 16> printed{};
  for (std::size_t i = 0; i < printed.size(); ++i) printed[i] = stored[kFrom[i]];
  return printed;
}

}  // namespace mervane::jet::collation
