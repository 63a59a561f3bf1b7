// Index keys: see index_key.h.

#include "tools/sampledb/index_key.h"

#include <cstring>
#include <string>

#include "core/failure.h"

namespace mervane::jet::sampledb {

namespace {

// Encodes column values as bytes whose plain unsigned comparison gives the order of the values.
// append_key_part() adds one column's part to the end of the caller's key, so a key over several
// columns is built by calling it in index column order on the same vector. Text goes through
// general_text_key(), which first has key_text() cut, trim and check it; that check keeps the
// lookups in the 95-entry tables in range. The null flag is below the value flag, so nulls sort
// first.
constexpr std::uint8_t kValueFlag = 0x7F;
constexpr std::uint8_t kNullFlag = 0x00;

// Jet 4 General: the code of each printable ASCII character from 0x20 to
// 0x7E. A code above 0xFF is two bytes (high byte first). The apostrophe
// and the hyphen sort as if absent; they are remembered after the text.
constexpr std::uint16_t kIgnoredMark = 0xF000;  // low byte: the code kept after the text
constexpr std::uint16_t kApostrophe = kIgnoredMark | 0x80;
constexpr std::uint16_t kHyphen = kIgnoredMark | 0x82;
// Indexed by the character minus 0x20: 'A' is entry 33 and 'a' entry 65, both 0x4A, so upper and
// lower case give equal keys.
constexpr std::uint16_t kJet4Codes[95] = {
    0x07, 0x09, 0x0A, 0x0C, 0x0E, 0x10, 0x12, kApostrophe, 0x14, 0x16, 0x18, 0x2C, 0x1A, kHyphen, 0x1C, 0x1E,
    0x36, 0x38, 0x3A, 0x3C, 0x3E, 0x40, 0x42, 0x44, 0x46, 0x48,                          // 0-9
    0x20, 0x22, 0x2E, 0x30, 0x32, 0x24, 0x26,                                                // : ; < = > ? @
    0x4A, 0x4C, 0x4D, 0x4F, 0x51, 0x53, 0x55, 0x57, 0x59, 0x5B, 0x5C, 0x5E, 0x60,         // A-M
    0x62, 0x64, 0x66, 0x68, 0x69, 0x6B, 0x6D, 0x6F, 0x71, 0x73, 0x75, 0x76, 0x78,         // N-Z
    0x27, 0x29, 0x2A, 0x2B02, 0x2B03, 0x2B07,                                                // [ \ ] ^ _ `
    0x4A, 0x4C, 0x4D, 0x4F, 0x51, 0x53, 0x55, 0x57, 0x59, 0x5B, 0x5C, 0x5E, 0x60,         // a-m
    0x62, 0x64, 0x66, 0x68, 0x69, 0x6B, 0x6D, 0x6F, 0x71, 0x73, 0x75, 0x76, 0x78,         // n-z
    0x2B09, 0x2B0B, 0x2B0D, 0x2B0F};                                                         // { | } ~

// Jet 3 General 97: one byte each.
constexpr std::uint8_t kJet3Codes[95] = {
    0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F, 0x20,
    0x56, 0x57, 0x58, 0x59, 0x5A, 0x5B, 0x5C, 0x5D, 0x5E, 0x5F,
    0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27,
    0x60, 0x61, 0x62, 0x64, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6F,
    0x70, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x7A, 0x7B, 0x7C, 0x7D, 0x7E,
    0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x2D,
    0x60, 0x61, 0x62, 0x64, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6F,
    0x70, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x7A, 0x7B, 0x7C, 0x7D, 0x7E,
    0x2E, 0x2F, 0x30, 0x31};

// Text keys index at most the first 255 characters, trailing spaces left out.
std::string key_text(const std::string& text) {
  // Cutting comes before trimming, so blanks that the cut leaves at the end go as well.
  std::string s = text.substr(0, 255);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  for (char c : s) {
    // Where char is signed, bytes from 0x80 up are negative and fail the first test; where it is
    // unsigned they fail the second.
    if (c < 0x20 || c > 0x7E) {
      throw Failure(errnum::kJetSyntax,
                    "An indexed text value holds a character outside printable ASCII; the builder writes text keys "
                    "for printable ASCII only. Leave such text out of indexed columns.");
    }
  }
  return s;
}

// Writes only the low bytes of bits, highest first: 0x8005 with bytes 2 gives 80 05. Anything
// above them is dropped, which lets callers pass sign-extended values.
void append_big_endian(std::vector<std::uint8_t>& key, std::uint64_t bits, std::size_t bytes) {
  for (std::size_t i = bytes; i-- > 0;) key.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
}

[[noreturn]] void not_indexable(const Column& column) {
  throw Failure(errnum::kJetSyntax, "Column \"" + column.name + "\" has a type the builder does not index; index "
                                    "integer, floating-point, date or text columns.");
}

}  // namespace

std::vector<std::uint8_t> general_text_key(JetVersion version, const std::string& text) {
  const std::string s = key_text(text);
  std::vector<std::uint8_t> out;
  if (version == JetVersion::Jet3) {
    for (char c : s) out.push_back(kJet3Codes[c - 0x20]);
    // The end byte is lower than every code, so "AB" sorts before "ABC".
    out.push_back(0x00);
    return out;
  }
  std::vector<std::uint8_t> ignored;  // the apostrophes and hyphens, with where they stood
  std::size_t position = 0;           // characters written so far
  for (char c : s) {
    const std::uint16_t code = kJet4Codes[c - 0x20];
    if ((code & kIgnoredMark) == kIgnoredMark) {
      // Position counts the characters kept, not their bytes. In "A-B" the hyphen comes at
      // position 1, so where is 0x800B and the four bytes are 80 0B 06 82.
      const std::uint16_t where = static_cast<std::uint16_t>(0x8000 | (7 + 4 * position));
      ignored.push_back(static_cast<std::uint8_t>(where >> 8));
      ignored.push_back(static_cast<std::uint8_t>(where));
      ignored.push_back(0x06);
      ignored.push_back(static_cast<std::uint8_t>(code));
      continue;
    }
    if (code > 0xFF) out.push_back(static_cast<std::uint8_t>(code >> 8));
    out.push_back(static_cast<std::uint8_t>(code));
    ++position;
  }
  out.push_back(0x01);
  // "AB" gives 4A 4C 01 00 and "A-B" gives 4A 4C 01 01 01 01 80 0B 06 82 00: the letters compare
  // first and the hyphen only breaks the tie, putting "AB" first.
  if (!ignored.empty()) {
    out.insert(out.end(), {0x01, 0x01, 0x01});
    out.insert(out.end(), ignored.begin(), ignored.end());
  }
  out.push_back(0x00);
  return out;
}

void append_key_part(JetVersion version, const Column& column, const Value& value, std::vector<std::uint8_t>& key) {
  // Tested before the type, so a null is accepted even for a column whose values are refused
  // below.
  if (value.kind == ValueKind::Null) {
    key.push_back(kNullFlag);
    return;
  }
  key.push_back(kValueFlag);
  switch (column.type) {
    case ColumnType::Byte: key.push_back(static_cast<std::uint8_t>(value.integer)); break;
    case ColumnType::Integer: case ColumnType::Long: case ColumnType::BigInt: case ColumnType::Money: {
      const std::size_t bytes = column.type == ColumnType::Integer ? 2 : column.type == ColumnType::Long ? 4 : 8;
      std::uint64_t bits = static_cast<std::uint64_t>(value.integer);
      // Flipping the sign bit puts negatives below positives: as Integer, -1 becomes 7F FF and 1
      // becomes 80 01.
      bits ^= std::uint64_t{1} << (8 * bytes - 1);
      append_big_endian(key, bits, bytes);
      break;
    }
    case ColumnType::Float: case ColumnType::Double: case ColumnType::DateTime: {
      std::uint64_t bits;
      std::size_t bytes = 8;
      if (column.type == ColumnType::Float) {
        float f = static_cast<float>(value.real);
        std::uint32_t b32;
        std::memcpy(&b32, &f, sizeof b32);
        bits = b32;
        bytes = 4;
      } else {
        std::memcpy(&bits, &value.real, sizeof bits);
      }
      const std::uint64_t sign = std::uint64_t{1} << (8 * bytes - 1);
      const std::uint64_t all = bytes == 8 ? ~std::uint64_t{0} : 0xFFFFFFFFULL;
      // The bits of negative numbers grow as the value falls, so all of them are inverted: Float
      // -2 gives 3F FF FF FF and -1 gives 40 7F FF FF. Positive ones only gain the sign bit, so 1
      // gives BF 80 00 00 and stays above them.
      bits = (bits & sign) != 0 ? (~bits & all) : (bits ^ sign);
      append_big_endian(key, bits, bytes);
      break;
    }
    case ColumnType::Text: {
      std::vector<std::uint8_t> text = general_text_key(version, value.text);
      key.insert(key.end(), text.begin(), text.end());
      break;
    }
    default:
      not_indexable(column);
  }
}

}  // namespace mervane::jet::sampledb
