#include "sampledb/encrypted_copy.h"

#include <fstream>
#include <iterator>
#include <vector>

#include "core/failure.h"
#include "jet/format/format.h"
#include "jet/format/page_file.h"
#include "jet/format/rc4.h"
#include "jet/os/file.h"

namespace mervane::jet::sampledb {

void write_encrypted_copy(const std::string& plain, const std::string& encrypted, OfficeEncryptionKind kind,
                          const std::string& password, const Cryptography& crypto) {
  {
    const PageFile pages(plain);
    if (!pages.header().ace() || pages.codec())
      throw Failure(errnum::kJetUnrecognised, "'" + plain + "' is not a plain ACE database.");
  }
  std::ifstream in(plain, std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t size = kJet4PageSize;
  std::uint8_t* header = bytes.data();
  std::uint32_t key = 0;
  while (key == 0) {
    std::uint8_t random[4];
    crypto.random_bytes(random);
    key = get_u32(random);
  }
  rc4_apply(header::kMaskKey, sizeof header::kMaskKey, header + header::kMaskStart, header::kMaskLengthJet4);
  put_u32(header + header::kDatabaseKey, key);
  const auto codec = write_office_encryption(std::span<std::uint8_t>(header, size), key, kind, password, crypto);
  rc4_apply(header::kMaskKey, sizeof header::kMaskKey, header + header::kMaskStart, header::kMaskLengthJet4);
  for (std::size_t at = size; at + size <= bytes.size(); at += size)
    codec->encode(static_cast<std::uint32_t>(at / size), std::span<std::uint8_t>(bytes.data() + at, size));

  std::error_code ec;
  os::File out = os::File::create_new(encrypted, 0600, ec);
  if (ec) throw Failure(errnum::kJetExists, "'" + encrypted + "' cannot be created: " + ec.message() + ".");
  out.write_at(0, bytes.data(), bytes.size(), ec);
  if (!ec) out.close(ec);
  if (ec) throw Failure(errnum::kJetCannotOpen, "'" + encrypted + "' could not be written: " + ec.message() + ".");
}

}  // namespace mervane::jet::sampledb
