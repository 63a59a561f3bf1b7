#pragma once
// The ciphers and digests that Office encryption of an ACE file rests on,
// as the engine asks for them. The engine knows the file format (where the
// salt lies, how a page's key is derived from the password); the
// primitives themselves come from a well-kept library behind this
// interface (jet/crypto: OpenSSL's libcrypto), so that jet/ stays standard
// C++ and a build without the library still reads every plain file.
// Every method may be called from several threads at once.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace mervane::jet {

// The digests Office encryption names (the agile descriptor spells them
// "SHA1", "SHA256", ...; the standard kinds use SHA-1 alone).
enum class HashAlgorithm { Md5, Sha1, Sha256, Sha384, Sha512 };
// The name the agile descriptor gives it.
std::string hash_name(HashAlgorithm algorithm);
// "SHA512" to HashAlgorithm::Sha512; false for a name not listed above.
bool parse_hash_name(const std::string& name, HashAlgorithm& out);

enum class BlockChaining { Ecb, Cbc };

class Cryptography {
 public:
  virtual ~Cryptography() = default;
  // The digest of the parts taken in order, as if joined.
  virtual std::vector<std::uint8_t> digest(HashAlgorithm algorithm,
                                           std::initializer_list<std::span<const std::uint8_t>> parts) const = 0;
  // RC4 keystream over `data` in place; the key is 1 to 256 bytes.
  virtual void rc4(std::span<const std::uint8_t> key, std::span<std::uint8_t> data) const = 0;
  // AES (a 16, 24 or 32 byte key) over whole 16-byte blocks in place, no
  // padding; `iv` is 16 bytes for CBC and ignored for ECB.
  // REQUIRES: data.size() is a multiple of 16.
  virtual void aes(bool encrypt, BlockChaining chaining, std::span<const std::uint8_t> key,
                   std::span<const std::uint8_t> iv, std::span<std::uint8_t> data) const = 0;
  // Bytes from the system's cryptographically secure generator.
  virtual void random_bytes(std::span<std::uint8_t> out) const = 0;
};

// The process's cryptography: installed once at start-up by a program that
// links an implementation (jet/crypto), null where none is.
void install_cryptography(std::shared_ptr<const Cryptography> cryptography);
// Or a way to make it, called the first time it is asked for (when the
// first encrypted file is opened), so that a run that opens none never
// pays for it. A loader that throws is not called again: the cryptography
// stays null, and cryptography_load_failure() tells why.
using CryptographyLoader = std::shared_ptr<const Cryptography> (*)();
void install_cryptography_loader(CryptographyLoader load);
std::shared_ptr<const Cryptography> installed_cryptography();
// Why the installed loader could not make the cryptography; empty when it
// did, or has not been called, or none is installed.
std::string cryptography_load_failure();

}  // namespace mervane::jet
