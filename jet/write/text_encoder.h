#pragma once
// Text as the engine writes it, from UTF-8: Jet 4 text in the compressed
// form (0xFF 0xFE, then one byte a character) when every character fits in
// one byte, else in UCS-2; Jet 3 text in Windows-1252. The inverse of
// jet/format/text_codec.h, whose Windows-1252 table both use.

#include <cstdint>
#include <string>
#include <vector>

#include "jet/format/format.h"

namespace mervane::jet {

// Code points of a UTF-8 string; a malformed byte reads as U+FFFD.
std::vector<std::uint32_t> utf8_code_points(const std::string& text);

// UCS-2 little-endian (characters past U+FFFF as surrogate pairs).
std::vector<std::uint8_t> encode_ucs2(const std::string& text);
// Windows-1252; characters it lacks become '?'.
std::vector<std::uint8_t> encode_cp1252(const std::string& text);
// A text column's bytes: compressed when `compress` and possible (Jet 4).
std::vector<std::uint8_t> encode_text(JetVersion version, const std::string& text, bool compress);
// A name in a table definition: length (1 byte Jet 3, 2 bytes Jet 4) + bytes.
void append_name(JetVersion version, const std::string& name, std::vector<std::uint8_t>& out);

}  // namespace mervane::jet
