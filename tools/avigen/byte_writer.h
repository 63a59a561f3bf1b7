/*
 * Collects output in one growing vector, building wider numbers from single bytes so that the
 * host's byte order does not matter. Writers append, note size() where a length belongs, and fill
 * it in later with patchU32.
 */
#pragma once
// Little-endian byte output for the RIFF and bitmap writers.

#include <cstdint>
#include <string_view>
#include <vector>

namespace avigen {

class ByteWriter {
 public:
  void u8(std::uint8_t v) { bytes_.push_back(v); }
  void u16(std::uint16_t v) {
    u8(static_cast<std::uint8_t>(v));
    u8(static_cast<std::uint8_t>(v >> 8));
  }
  void u32(std::uint32_t v) {
    u16(static_cast<std::uint16_t>(v));
    u16(static_cast<std::uint16_t>(v >> 16));
  }
  void fourcc(std::string_view code) {
    for (char c : code) u8(static_cast<std::uint8_t>(c));
  }
  void append(const std::vector<std::uint8_t>& more) {
    bytes_.insert(bytes_.end(), more.begin(), more.end());
  }
  void zeros(std::size_t count) { bytes_.insert(bytes_.end(), count, 0); }
  // Writes `v` at `offset`, over bytes written before.
  void patchU32(std::size_t offset, std::uint32_t v) {
    // The four bytes must already exist, as the index is not checked and the vector does not grow
    // here.
    for (int i = 0; i < 4; ++i) bytes_[offset + i] = static_cast<std::uint8_t>(v >> (8 * i));
  }
  std::size_t size() const { return bytes_.size(); }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace avigen
