#pragma once
// Index keys: the bytes an index entry holds for its column values, built
// so that comparing entries byte by byte orders them as the engine orders
// the values. Each column contributes a flag byte (0x7F: a value follows,
// 0x00: null) and its value: integers big-endian with the sign bit flipped,
// floating point and dates big-endian with the sign bit flipped (all bits
// for negative numbers), text in the General sort order's character codes.
// Text keys cover the printable ASCII characters (and the space); other
// characters in an indexed text column are refused.

#include <cstdint>
#include <vector>

#include "jet/format/model.h"

namespace mervane::jet::sampledb {

// Appends one ascending column's part of a key.
void append_key_part(JetVersion version, const Column& column, const Value& value, std::vector<std::uint8_t>& key);

// The General sort order's encoding of a text value (without the flag byte):
// Jet 4's sort order 1033 version 0, Jet 3's General 97.
std::vector<std::uint8_t> general_text_key(JetVersion version, const std::string& text);

}  // namespace mervane::jet::sampledb
