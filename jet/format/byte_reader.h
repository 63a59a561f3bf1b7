#pragma once
// Bounds-checked view of a byte range: every read names what it reads, and a
// read past the end throws Failure 3049 naming the structure, so damaged
// files turn into clear errors and never into reads outside the buffer.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/failure.h"
#include "jet/format/format.h"

namespace mervane::jet {

[[noreturn]] inline void throw_corrupt(const std::string& what) {
  throw Failure(errnum::kJetCorrupt, "The database is damaged: " + what +
                                         ". Repair it from a backup or with the repair command.");
}

// A reader is made for every row, page and long value a walk meets: it
// names its structure without copying the name (`context` must outlive it),
// and the message is built only when a read fails.
class ByteReader {
 public:
  ByteReader(std::span<const std::uint8_t> bytes, std::string_view context) : bytes_(bytes), context_(context) {}
  ByteReader(std::span<const std::uint8_t> bytes, const char* context) : ByteReader(bytes, std::string_view(context)) {}
  // A name built on the spot would be gone before the reader.
  ByteReader(std::span<const std::uint8_t> bytes, std::string&& context) = delete;
  std::size_t size() const { return bytes_.size(); }
  const std::uint8_t* at(std::size_t offset, std::size_t length) const {
    if (offset > bytes_.size() || length > bytes_.size() - offset) [[unlikely]]
      cut_short(offset, length);
    return bytes_.data() + offset;
  }
  std::uint8_t u8(std::size_t offset) const { return *at(offset, 1); }
  std::uint16_t u16(std::size_t offset) const { return get_u16(at(offset, 2)); }
  std::uint32_t u32(std::size_t offset) const { return get_u32(at(offset, 4)); }

 private:
  [[noreturn]] [[gnu::cold]] [[gnu::noinline]] void cut_short(std::size_t offset, std::size_t length) const {
    throw_corrupt(std::string(context_) + " is cut short (needs bytes " + std::to_string(offset) + ".." +
                  std::to_string(offset + length) + " of " + std::to_string(bytes_.size()) + ")");
  }

  std::span<const std::uint8_t> bytes_;
  std::string_view context_;
};

}  // namespace mervane::jet
