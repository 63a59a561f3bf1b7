#include "jet/crypto/libcrypto_cryptography.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/provider.h>
#include <openssl/rand.h>

#include <stdexcept>
#include <string>

namespace mervane::jet {
namespace {

[[noreturn]] void fail(const std::string& what) {
  const unsigned long code = ERR_get_error();
  char reason[256] = "";
  if (code != 0) ERR_error_string_n(code, reason, sizeof reason);
  ERR_clear_error();
  throw std::runtime_error("libcrypto: " + what + (code != 0 ? std::string(" (") + reason + ")" : std::string()));
}

struct CipherContext {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  ~CipherContext() { EVP_CIPHER_CTX_free(ctx); }
};
struct DigestContext {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  ~DigestContext() { EVP_MD_CTX_free(ctx); }
};

class LibcryptoCryptography final : public Cryptography {
 public:
  LibcryptoCryptography() {
    library_ = OSSL_LIB_CTX_new();
    if (library_ == nullptr) fail("no library context");
    default_ = OSSL_PROVIDER_load(library_, "default");
    legacy_ = OSSL_PROVIDER_load(library_, "legacy");
    if (default_ == nullptr || legacy_ == nullptr) {
      release();
      fail("the default and legacy providers did not load");
    }
    const char* digests[] = {"MD5", "SHA1", "SHA256", "SHA384", "SHA512"};
    for (int i = 0; i < 5; ++i) {
      digests_[i] = EVP_MD_fetch(library_, digests[i], nullptr);
      if (digests_[i] == nullptr) {
        release();
        fail(std::string("no ") + digests[i]);
      }
    }
    const char* ciphers[] = {"AES-128-ECB", "AES-192-ECB", "AES-256-ECB", "AES-128-CBC", "AES-192-CBC", "AES-256-CBC"};
    for (int i = 0; i < 6; ++i) {
      aes_[i] = EVP_CIPHER_fetch(library_, ciphers[i], nullptr);
      if (aes_[i] == nullptr) {
        release();
        fail(std::string("no ") + ciphers[i]);
      }
    }
    rc4_ = EVP_CIPHER_fetch(library_, "RC4", nullptr);
    if (rc4_ == nullptr) {
      release();
      fail("no RC4");
    }
  }
  ~LibcryptoCryptography() override { release(); }
  LibcryptoCryptography(const LibcryptoCryptography&) = delete;
  LibcryptoCryptography& operator=(const LibcryptoCryptography&) = delete;

  std::vector<std::uint8_t> digest(HashAlgorithm algorithm,
                                   std::initializer_list<std::span<const std::uint8_t>> parts) const override {
    DigestContext d;
    if (d.ctx == nullptr || EVP_DigestInit_ex2(d.ctx, digests_[static_cast<int>(algorithm)], nullptr) != 1)
      fail("digest");
    for (std::span<const std::uint8_t> part : parts)
      if (EVP_DigestUpdate(d.ctx, part.data(), part.size()) != 1) fail("digest");
    std::vector<std::uint8_t> out(EVP_MAX_MD_SIZE);
    unsigned length = 0;
    if (EVP_DigestFinal_ex(d.ctx, out.data(), &length) != 1) fail("digest");
    out.resize(length);
    return out;
  }

  void rc4(std::span<const std::uint8_t> key, std::span<std::uint8_t> data) const override {
    CipherContext c;
    const int key_length = static_cast<int>(key.size());
    if (c.ctx == nullptr || EVP_EncryptInit_ex2(c.ctx, rc4_, nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_set_key_length(c.ctx, key_length) != 1 ||
        EVP_EncryptInit_ex2(c.ctx, nullptr, key.data(), nullptr, nullptr) != 1)
      fail("RC4 key");
    run(c.ctx, data, "RC4");
  }

  void aes(bool encrypt, BlockChaining chaining, std::span<const std::uint8_t> key, std::span<const std::uint8_t> iv,
           std::span<std::uint8_t> data) const override {
    const int size = key.size() == 16 ? 0 : key.size() == 24 ? 1 : key.size() == 32 ? 2 : -1;
    if (size < 0) throw std::invalid_argument("AES takes a key of 16, 24 or 32 bytes");
    if (data.size() % 16 != 0) throw std::invalid_argument("AES runs over whole blocks");
    if (chaining == BlockChaining::Cbc && iv.size() != 16) throw std::invalid_argument("AES-CBC takes a 16-byte IV");
    const EVP_CIPHER* cipher = aes_[size + (chaining == BlockChaining::Cbc ? 3 : 0)];
    CipherContext c;
    if (c.ctx == nullptr ||
        EVP_CipherInit_ex2(c.ctx, cipher, key.data(), chaining == BlockChaining::Cbc ? iv.data() : nullptr,
                           encrypt ? 1 : 0, nullptr) != 1 ||
        EVP_CIPHER_CTX_set_padding(c.ctx, 0) != 1)
      fail("AES key");
    run(c.ctx, data, "AES");
  }

  void random_bytes(std::span<std::uint8_t> out) const override {
    if (RAND_bytes_ex(library_, out.data(), out.size(), 0) != 1) fail("random bytes");
  }

 private:
  static void run(EVP_CIPHER_CTX* ctx, std::span<std::uint8_t> data, const char* what) {
    int written = 0, last = 0;
    if (EVP_CipherUpdate(ctx, data.data(), &written, data.data(), static_cast<int>(data.size())) != 1 ||
        EVP_CipherFinal_ex(ctx, data.data() + written, &last) != 1 ||
        static_cast<std::size_t>(written + last) != data.size())
      fail(what);
  }

  void release() {
    for (EVP_MD*& md : digests_) {
      EVP_MD_free(md);
      md = nullptr;
    }
    for (EVP_CIPHER*& c : aes_) {
      EVP_CIPHER_free(c);
      c = nullptr;
    }
    EVP_CIPHER_free(rc4_);
    rc4_ = nullptr;
    if (legacy_ != nullptr) OSSL_PROVIDER_unload(legacy_);
    if (default_ != nullptr) OSSL_PROVIDER_unload(default_);
    legacy_ = default_ = nullptr;
    OSSL_LIB_CTX_free(library_);
    library_ = nullptr;
  }

  OSSL_LIB_CTX* library_ = nullptr;
  OSSL_PROVIDER* default_ = nullptr;
  OSSL_PROVIDER* legacy_ = nullptr;
  EVP_MD* digests_[5] = {};
  EVP_CIPHER* aes_[6] = {};
  EVP_CIPHER* rc4_ = nullptr;
};

}  // namespace

std::shared_ptr<const Cryptography> libcrypto_cryptography() { return std::make_shared<LibcryptoCryptography>(); }

}  // namespace mervane::jet
