// Key bodies of integers, floating point and Numeric values: see value_keys.h.

#include <bit>

#include "jet/key/value_keys.h"

namespace mervane::jet::collation {
namespace {

void append_big_endian(std::uint64_t bits, std::size_t bytes, std::vector<std::uint8_t>& key) {
  for (std::size_t i = bytes; i-- > 0;) key.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
}

// Positive numbers above negative ones, and a negative number's magnitude
// reversed so that -2 sorts below -1.
std::uint64_t ordered_float_bits(std::uint64_t bits, std::size_t bytes) {
  const std::uint64_t sign = std::uint64_t{1} << (8 * bytes - 1);
  const std::uint64_t all = bytes == 8 ? ~std::uint64_t{0} : (sign << 1) - 1;
  return (bits & sign) != 0 ? (~bits & all) : (bits ^ sign);
}

}  // namespace

void append_signed_key(std::int64_t value, std::size_t bytes, std::vector<std::uint8_t>& key) {
  const std::uint64_t sign = std::uint64_t{1} << (8 * bytes - 1);
  append_big_endian(static_cast<std::uint64_t>(value) ^ sign, bytes, key);
}

void append_float_key(float value, std::vector<std::uint8_t>& key) {
  append_big_endian(ordered_float_bits(std::bit_cast<std::uint32_t>(value), 4), 4, key);
}

void append_double_key(double value, std::vector<std::uint8_t>& key) {
  append_big_endian(ordered_float_bits(std::bit_cast<std::uint64_t>(value), 8), 8, key);
}

// The sign byte reads 0xFF for a positive number and 0x00 for a negative
// one in both directions; the magnitude is complemented for a negative
// ascending and a positive descending value. Descending keys therefore put
// every positive value after every negative one: the real engine's own
// ordering of Jet 3 and Jet 4 Decimal indexes, kept so that our keys match.
void append_numeric_key(bool negative, std::span<const std::uint8_t> magnitude, bool ascending,
                        std::vector<std::uint8_t>& key) {
  key.push_back(negative ? 0x00 : 0xFF);
  const bool complement = negative == ascending;
  for (std::size_t i = magnitude.size(); i-- > 0;)
    key.push_back(complement ? static_cast<std::uint8_t>(~magnitude[i]) : magnitude[i]);
}

}  // namespace mervane::jet::collation
