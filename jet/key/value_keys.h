#pragma once
// Key bodies of numbers, dates, GUIDs and binary values (Yes/No and text
// are in index_key.cpp and text_key.h). Each appends the ascending body;
// the descending one is its complement except where a function says
// otherwise.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace mervane::jet::collation {

// Two's-complement integers of `bytes` bytes (Integer, Long, Currency,
// BigInt): big-endian with the sign bit flipped.
void append_signed_key(std::int64_t value, std::size_t bytes, std::vector<std::uint8_t>& key);

// IEEE floating point (Single, Double, Date/Time): big-endian; the sign bit
// flipped for a positive number, every bit flipped for a negative one.
void append_float_key(float value, std::vector<std::uint8_t>& key);
void append_double_key(double value, std::vector<std::uint8_t>& key);

// Numeric (Decimal): a sign byte and the 16-byte magnitude, big-endian.
// `magnitude` is little-endian as the reader hands it out. The engine's
// descending keys are not the complement of its ascending ones here, so
// this appends the body in either direction.
void append_numeric_key(bool negative, std::span<const std::uint8_t> magnitude, bool ascending,
                        std::vector<std::uint8_t>& key);

// Binary and GUID: runs of 8 bytes, each followed by 9 when more follow;
// the last run zero-padded to 8 and followed by its length. Descending
// complements every byte but the 9s, so this appends either direction.
void append_binary_key(std::span<const std::uint8_t> bytes, bool ascending, std::vector<std::uint8_t>& key);

// A GUID's 16 bytes as stored (the first three groups little-endian) put
// in the order it is printed in, {00112233-4455-6677-8899-AABBCCDDEEFF},
// which is the order its key compares them in.
std::array<std::uint8_t, 16> guid_in_printed_order(std::span<const std::uint8_t, 16> stored);

}  // namespace mervane::jet::collation
