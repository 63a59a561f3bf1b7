#pragma once
// Office encryption of an ACE file: how Access 2007 and later encrypt a
// database under a password. The header page names a non-zero database
// key, as a Jet file encoded under a key does, and after its masked
// stretch, at 0x299, holds a 2-byte length and the encryption's
// description (MS-OFFCRYPTO's EncryptionInfo): its version, then for
// "standard" encryption (versions 2.2, 3.2, 4.2) a header naming the
// cipher (RC4 through CryptoAPI, or AES), the hash and the key length, and
// a verifier (salt, encrypted verifier and its hash); for "agile"
// encryption (4.4) an XML descriptor of the same, whose key encryptor
// holds the data key encrypted under the password. Every page after the
// header is encrypted on its own, its key (RC4, standard AES in ECB) or IV
// (agile AES in CBC) derived from the database key XOR the page number.
// The header page itself is stored in the clear.
//
// doc/jet-format.md describes the derivations in prose.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "jet/format/cryptography.h"
#include "jet/format/page_codec.h"

namespace mervane::jet {

namespace office_crypt {
inline constexpr std::size_t kInfoLength = 0x299;  // 2 bytes, then the EncryptionInfo
inline constexpr std::size_t kInfo = 0x29B;
}  // namespace office_crypt

enum class OfficeEncryptionKind { Rc4CryptoApi, StandardAes, Agile };

// The codec of the header's encryption under `password` (UTF-8; Office
// takes its first 255 UTF-16 units). `header_page` is page 0 unmasked.
// Throws Failure 3031 when the password is not the database's, or when
// the encryption is of a kind this engine does not decrypt (named in the
// text). The password is not kept; the codec holds only derived keys.
std::shared_ptr<const PageCodec> unlock_office_encryption(std::span<const std::uint8_t> header_page,
                                                          std::uint32_t database_key, const std::string& password,
                                                          const Cryptography& crypto, const std::string& path);

// The stretch of the header page that describes the encryption (the length
// and the EncryptionInfo): what an unlocked codec is remembered by.
std::span<const std::uint8_t> office_encryption_info(std::span<const std::uint8_t> header_page);

// For new encrypted files (the sample builder): writes a fresh
// description of `kind` encryption under `password` into `header_page`
// (unmasked), with a new salt from the cryptography's generator, and
// returns the codec for its pages. Standard kinds use 128-bit keys.
// REQUIRES: kind is Rc4CryptoApi or StandardAes; the header page is an
// ACE one with a non-zero database key.
std::shared_ptr<const PageCodec> write_office_encryption(std::span<std::uint8_t> header_page,
                                                         std::uint32_t database_key, OfficeEncryptionKind kind,
                                                         const std::string& password, const Cryptography& crypto);

}  // namespace mervane::jet
