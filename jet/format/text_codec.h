#pragma once
// Text as Jet stores it, turned into UTF-8: Jet 3 text in the database's
// single-byte code page (Windows-1252 by our own table; other code pages
// are read as 1252, the engine's default), Jet 4 text in UCS-2, either
// plain or in the compressed form that starts with 0xFF 0xFE.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "jet/format/format.h"

namespace mervane::jet {

void append_utf8(std::string& out, std::uint32_t code_point);
// Cuts UTF-8 text to at most `characters` code points.
std::string cut_utf8(const std::string& s, std::size_t characters);
// The character a Windows-1252 byte stands for; the five bytes 1252 leaves
// unassigned stand for the C1 control of the same value, as on Windows.
std::uint32_t cp1252_code_point(std::uint8_t byte);
// The Windows-1252 byte of a character, or nothing where 1252 lacks it.
std::optional<std::uint8_t> cp1252_byte(std::uint32_t code_point);
std::string decode_cp1252(const std::uint8_t* data, std::size_t length);
// Plain UCS-2 little-endian (surrogate pairs are joined).
std::string decode_ucs2(const std::uint8_t* data, std::size_t length);
// Jet 4 text: compressed form when it starts with 0xFF 0xFE, else UCS-2.
std::string decode_jet4_text(const std::uint8_t* data, std::size_t length);
std::string decode_text(JetVersion version, const std::uint8_t* data, std::size_t length);
// Whether decode_text of the same bytes holds a NUL character, told without
// decoding them.
bool text_holds_nul(JetVersion version, const std::uint8_t* data, std::size_t length);

}  // namespace mervane::jet
