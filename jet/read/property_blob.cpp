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

// Counts the names of a names chunk into `count`.
std::optional<std::string> names_fault(std::span<const std::uint8_t> names, std::size_t& count) {
  std::size_t pos = 0;
  count = 0;
  while (pos < names.size()) {
    if (pos + 2 > names.size()) return "a name's length is cut off";
    pos += 2 + get_u16(&names[pos]);
    if (pos > names.size()) return "a name runs past its chunk";
    ++count;
  }
  return std::nullopt;
}

// A property chunk's body: its own length (4 bytes), a name (2-byte
// length and bytes), then records of a 2-byte length, a flag byte, the
// value's type, the index of its name (2 bytes), the value's length (2
// bytes) and the value. Readers step by the record's length, so one that
// is too short to hold its header never moves them on.
std::optional<std::string> properties_fault(std::span<const std::uint8_t> body, std::size_t names) {
  constexpr std::size_t kRecordHeader = 8;
  if (body.size() < 6) return "a property list is too short for its header";
  std::size_t pos = 6 + get_u16(&body[4]);
  if (pos > body.size()) return "a property list's name runs past it";
  while (pos < body.size()) {
    if (pos + kRecordHeader > body.size()) return "a property's header is cut off";
    const std::size_t length = get_u16(&body[pos]);
    const std::uint8_t type = body[pos + 3];
    const std::size_t name = get_u16(&body[pos + 4]);
    const std::size_t size = get_u16(&body[pos + 6]);
    if (length < kRecordHeader || pos + length > body.size() || size > length - kRecordHeader)
      return "a property claims " + std::to_string(length) + " bytes";
    if (name >= names) return "a property names name " + std::to_string(name) + " of " + std::to_string(names);
    if (!known_column_type(type)) return "a property has the unknown type " + std::to_string(type);
    pos += length;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> property_blob_fault(std::span<const std::uint8_t> value) {
  if (value.empty()) return std::nullopt;
  if (!known_magic(value)) return "it opens with no known magic word";
  std::size_t pos = kMagicLength;
  std::optional<std::size_t> names;  // property chunks name their properties by the names chunk before them
  while (pos < value.size()) {
    if (pos + kChunkHeader > value.size()) return "a chunk's header is cut off at byte " + std::to_string(pos);
    const std::uint32_t length = get_u32(&value[pos]);
    if (length < kChunkHeader || length > value.size() - pos)
      return "the chunk at byte " + std::to_string(pos) + " claims " + std::to_string(length) + " bytes";
    const std::uint16_t kind = get_u16(&value[pos + 4]);
    const auto body = value.subspan(pos + kChunkHeader, length - kChunkHeader);
    if (kind == kNamesChunk) {
      names.emplace();
      if (auto fault = names_fault(body, *names)) return fault;
    } else if (kind > kLastPropertiesChunk) {
      return "the chunk at byte " + std::to_string(pos) + " is of the unknown kind " + std::to_string(kind);
    } else if (!names) {
      return "the properties at byte " + std::to_string(pos) + " come before the names they use";
    } else if (auto fault = properties_fault(body, *names)) {
      return fault;
    }
    pos += length;
  }
  return std::nullopt;
}

}  // namespace mervane::jet
