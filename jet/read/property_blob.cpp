#include "jet/read/property_blob.h"

#include <cstring>

#include "jet/format/format.h"

namespace mervane::jet {
namespace {

constexpr std::size_t kMagicLength = 4;
constexpr std::size_t kChunkHeader = 6;  // length, kind
constexpr std::uint16_t kNamesChunk = 0x80;
constexpr std::uint16_t kLastPropertiesChunk = 0x02;  // 0: the object's, 1 and 2: a column's

bool known_magic(std::span<const std::uint8_t> value) {
  return value.size() >= kMagicLength &&
         (std::memcmp(value.data(), "KKD\0", kMagicLength) == 0 || std::memcmp(value.data(), "MR2\0", kMagicLength) == 0);
}

std::optional<std::string> names_fault(std::span<const std::uint8_t> names) {
  std::size_t pos = 0;
  while (pos < names.size()) {
    if (pos + 2 > names.size()) return "a name's length is cut off";
    pos += 2 + get_u16(&names[pos]);
    if (pos > names.size()) return "a name runs past its chunk";
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> property_blob_fault(std::span<const std::uint8_t> value) {
  if (!known_magic(value)) return std::nullopt;
  std::size_t pos = kMagicLength;
  bool named = false;  // property chunks name their properties by the names chunk before them
  while (pos < value.size()) {
    if (pos + kChunkHeader > value.size()) return "a chunk's header is cut off at byte " + std::to_string(pos);
    const std::uint32_t length = get_u32(&value[pos]);
    if (length < kChunkHeader || length > value.size() - pos)
      return "the chunk at byte " + std::to_string(pos) + " claims " + std::to_string(length) + " bytes";
    const std::uint16_t kind = get_u16(&value[pos + 4]);
    if (kind == kNamesChunk) {
      if (auto fault = names_fault(value.subspan(pos + kChunkHeader, length - kChunkHeader))) return fault;
      named = true;
    } else if (kind > kLastPropertiesChunk) {
      return "the chunk at byte " + std::to_string(pos) + " is of the unknown kind " + std::to_string(kind);
    } else if (!named) {
      return "the properties at byte " + std::to_string(pos) + " come before the names they use";
    }
    pos += length;
  }
  return std::nullopt;
}

}  // namespace mervane::jet
