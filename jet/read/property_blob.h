#pragma once
// The frame of a properties value (the catalog's LvProp column): a magic
// word, "KKD\0" in Jet 3 files and "MR2\0" in Jet 4 ones, then chunks that
// tile the rest, each opening with its length (4 bytes, header included)
// and its kind (2 bytes); the names chunk (kind 0x80) is itself tiled by
// names, each a 2-byte length and its bytes, and the property chunks
// (kinds 0 to 2) after it name their properties by it. Readers walk a value by those
// lengths, and a length that leads outside the value sends some of them
// into an endless walk, so a repair must know a frame that does not hold.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace mervane::jet {

// Why the frame of `value` does not hold, or nothing when it does. A value
// without a known magic word is not judged.
std::optional<std::string> property_blob_fault(std::span<const std::uint8_t> value);

}  // namespace mervane::jet
