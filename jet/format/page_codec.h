#pragma once
// How the pages after the header are stored in an encrypted database: a
// page codec turns a page as stored into its plain bytes and back. Jet's
// own encoding is RC4 under the header's database key XOR the page number;
// Office encryption of an ACE file (office_encryption.h) derives each
// page's key or IV from the password and that same number. The header page
// itself is never encoded by a codec. A codec is immutable once made and
// may be used from several threads at once.
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace mervane::jet {

class PageCodec {
 public:
  virtual ~PageCodec() = default;
  // REQUIRES: number > 0; page is a whole page.
  virtual void decode(std::uint32_t number, std::span<std::uint8_t> page) const = 0;
  virtual void encode(std::uint32_t number, std::span<std::uint8_t> page) const = 0;
  // What the encryption is, for a person: "RC4 under the database key",
  // "Office agile encryption (AES-256, SHA512)".
  virtual std::string description() const = 0;
};

// Jet's encoding under a non-zero database key.
std::shared_ptr<const PageCodec> make_database_key_codec(std::uint32_t database_key);

}  // namespace mervane::jet
