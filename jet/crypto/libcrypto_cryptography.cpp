// The cryptography from OpenSSL's libcrypto, loaded at run time rather than
// linked: most runs open no encrypted file, and a process that loads
// libcrypto at start-up carries its pages, its relocations and its providers'
// tables (a few megabytes of resident memory, milliseconds of start-up) for
// nothing. The functions are looked up by name in the library this was
// built against (its major version), with the types its headers give them.
#include "jet/crypto/libcrypto_cryptography.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/opensslv.h>
#include <openssl/provider.h>
#include <openssl/rand.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <mutex>
#include <stdexcept>
#include <string>

namespace mervane::jet {
namespace {

// The functions of libcrypto this file calls, as the library gives them.
struct Libcrypto {
#define MERVANE_LIBCRYPTO_FUNCTIONS(X)                                                                             \
  X(ERR_get_error) X(ERR_error_string_n) X(ERR_clear_error) X(EVP_CIPHER_CTX_new) X(EVP_CIPHER_CTX_free)          \
  X(EVP_MD_CTX_new) X(EVP_MD_CTX_free) X(OSSL_LIB_CTX_new) X(OSSL_LIB_CTX_free) X(OSSL_PROVIDER_load)             \
  X(OSSL_PROVIDER_unload) X(EVP_MD_fetch) X(EVP_MD_free) X(EVP_CIPHER_fetch) X(EVP_CIPHER_free)                   \
  X(EVP_DigestInit_ex2) X(EVP_DigestUpdate) X(EVP_DigestFinal_ex) X(EVP_EncryptInit_ex2)                          \
  X(EVP_CIPHER_CTX_set_key_length) X(EVP_CipherInit_ex2) X(EVP_CIPHER_CTX_set_padding) X(EVP_CipherUpdate)        \
  X(EVP_CipherFinal_ex) X(RAND_bytes_ex)
#define MERVANE_LIBCRYPTO_POINTER(name) decltype(&::name) name = nullptr;
  MERVANE_LIBCRYPTO_FUNCTIONS(MERVANE_LIBCRYPTO_POINTER)
#undef MERVANE_LIBCRYPTO_POINTER
};

#ifdef _WIN32
const std::string kLibraryName = "libcrypto-" + std::to_string(OPENSSL_VERSION_MAJOR) + "-x64.dll";
void* open_library(const std::string& name) { return reinterpret_cast<void*>(::LoadLibraryA(name.c_str())); }
void* find_function(void* library, const char* name) {
  return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(library), name));
}
std::string open_failure() { return "error " + std::to_string(::GetLastError()); }
#else
const std::string kLibraryName = "libcrypto.so." + std::to_string(OPENSSL_VERSION_MAJOR);
void* open_library(const std::string& name) { return ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL); }
void* find_function(void* library, const char* name) { return ::dlsym(library, name); }
std::string open_failure() {
  const char* why = ::dlerror();
  return why != nullptr ? why : "no reason given";
}
#endif

// Loads the library on the first call and answers the same table from
// then on. It is never unloaded: libcrypto keeps process-wide state (its
// exit handlers among it) that outlives any one user. Throws
// std::runtime_error, on every call, when it cannot be loaded whole.
const Libcrypto& libcrypto() {
  static std::once_flag once;
  static Libcrypto functions;
  static std::string failure;
  std::call_once(once, [] {
    void* library = open_library(kLibraryName);
    if (library == nullptr) {
      failure = "libcrypto: " + kLibraryName + " could not be loaded (" + open_failure() + ")";
      return;
    }
    Libcrypto found;
#define MERVANE_LIBCRYPTO_FIND(name)                                                                     \
  found.name = reinterpret_cast<decltype(found.name)>(find_function(library, #name));                    \
  if (found.name == nullptr && failure.empty()) failure = "libcrypto: " + kLibraryName + " has no " #name;
    MERVANE_LIBCRYPTO_FUNCTIONS(MERVANE_LIBCRYPTO_FIND)
#undef MERVANE_LIBCRYPTO_FIND
    if (failure.empty()) functions = found;
  });
  if (!failure.empty()) throw std::runtime_error(failure);
  return functions;
}
#undef MERVANE_LIBCRYPTO_FUNCTIONS

[[noreturn]] void fail(const Libcrypto& c, const std::string& what) {
  const unsigned long code = c.ERR_get_error();
  char reason[256] = "";
  if (code != 0) c.ERR_error_string_n(code, reason, sizeof reason);
  c.ERR_clear_error();
  throw std::runtime_error("libcrypto: " + what + (code != 0 ? std::string(" (") + reason + ")" : std::string()));
}

struct CipherContext {
  explicit CipherContext(const Libcrypto& c) : c_(c), ctx(c.EVP_CIPHER_CTX_new()) {}
  ~CipherContext() { c_.EVP_CIPHER_CTX_free(ctx); }
  CipherContext(const CipherContext&) = delete;
  CipherContext& operator=(const CipherContext&) = delete;
  const Libcrypto& c_;
  EVP_CIPHER_CTX* ctx;
};
struct DigestContext {
  explicit DigestContext(const Libcrypto& c) : c_(c), ctx(c.EVP_MD_CTX_new()) {}
  ~DigestContext() { c_.EVP_MD_CTX_free(ctx); }
  DigestContext(const DigestContext&) = delete;
  DigestContext& operator=(const DigestContext&) = delete;
  const Libcrypto& c_;
  EVP_MD_CTX* ctx;
};

class LibcryptoCryptography final : public Cryptography {
 public:
  LibcryptoCryptography() : c_(libcrypto()) {
    library_ = c_.OSSL_LIB_CTX_new();
    if (library_ == nullptr) fail(c_, "no library context");
    default_ = c_.OSSL_PROVIDER_load(library_, "default");
    legacy_ = c_.OSSL_PROVIDER_load(library_, "legacy");
    if (default_ == nullptr || legacy_ == nullptr) {
      release();
      fail(c_, "the default and legacy providers did not load");
    }
    const char* digests[] = {"MD5", "SHA1", "SHA256", "SHA384", "SHA512"};
    for (int i = 0; i < 5; ++i) {
      digests_[i] = c_.EVP_MD_fetch(library_, digests[i], nullptr);
      if (digests_[i] == nullptr) {
        release();
        fail(c_, std::string("no ") + digests[i]);
      }
    }
    const char* ciphers[] = {"AES-128-ECB", "AES-192-ECB", "AES-256-ECB", "AES-128-CBC", "AES-192-CBC", "AES-256-CBC"};
    for (int i = 0; i < 6; ++i) {
      aes_[i] = c_.EVP_CIPHER_fetch(library_, ciphers[i], nullptr);
      if (aes_[i] == nullptr) {
        release();
        fail(c_, std::string("no ") + ciphers[i]);
      }
    }
    rc4_ = c_.EVP_CIPHER_fetch(library_, "RC4", nullptr);
    if (rc4_ == nullptr) {
      release();
      fail(c_, "no RC4");
    }
  }
  ~LibcryptoCryptography() override { release(); }
  LibcryptoCryptography(const LibcryptoCryptography&) = delete;
  LibcryptoCryptography& operator=(const LibcryptoCryptography&) = delete;

  std::vector<std::uint8_t> digest(HashAlgorithm algorithm,
                                   std::initializer_list<std::span<const std::uint8_t>> parts) const override {
    DigestContext d(c_);
    if (d.ctx == nullptr || c_.EVP_DigestInit_ex2(d.ctx, digests_[static_cast<int>(algorithm)], nullptr) != 1)
      fail(c_, "digest");
    for (std::span<const std::uint8_t> part : parts)
      if (c_.EVP_DigestUpdate(d.ctx, part.data(), part.size()) != 1) fail(c_, "digest");
    std::vector<std::uint8_t> out(EVP_MAX_MD_SIZE);
    unsigned length = 0;
    if (c_.EVP_DigestFinal_ex(d.ctx, out.data(), &length) != 1) fail(c_, "digest");
    out.resize(length);
    return out;
  }

  void rc4(std::span<const std::uint8_t> key, std::span<std::uint8_t> data) const override {
    CipherContext c(c_);
    const int key_length = static_cast<int>(key.size());
    if (c.ctx == nullptr || c_.EVP_EncryptInit_ex2(c.ctx, rc4_, nullptr, nullptr, nullptr) != 1 ||
        c_.EVP_CIPHER_CTX_set_key_length(c.ctx, key_length) != 1 ||
        c_.EVP_EncryptInit_ex2(c.ctx, nullptr, key.data(), nullptr, nullptr) != 1)
      fail(c_, "RC4 key");
    run(c.ctx, data, "RC4");
  }

  void aes(bool encrypt, BlockChaining chaining, std::span<const std::uint8_t> key, std::span<const std::uint8_t> iv,
           std::span<std::uint8_t> data) const override {
    const int size = key.size() == 16 ? 0 : key.size() == 24 ? 1 : key.size() == 32 ? 2 : -1;
    if (size < 0) throw std::invalid_argument("AES takes a key of 16, 24 or 32 bytes");
    if (data.size() % 16 != 0) throw std::invalid_argument("AES runs over whole blocks");
    if (chaining == BlockChaining::Cbc && iv.size() != 16) throw std::invalid_argument("AES-CBC takes a 16-byte IV");
    const EVP_CIPHER* cipher = aes_[size + (chaining == BlockChaining::Cbc ? 3 : 0)];
    CipherContext c(c_);
    if (c.ctx == nullptr ||
        c_.EVP_CipherInit_ex2(c.ctx, cipher, key.data(), chaining == BlockChaining::Cbc ? iv.data() : nullptr,
                           encrypt ? 1 : 0, nullptr) != 1 ||
        c_.EVP_CIPHER_CTX_set_padding(c.ctx, 0) != 1)
      fail(c_, "AES key");
    run(c.ctx, data, "AES");
  }

  void random_bytes(std::span<std::uint8_t> out) const override {
    if (c_.RAND_bytes_ex(library_, out.data(), out.size(), 0) != 1) fail(c_, "random bytes");
  }

 private:
  void run(EVP_CIPHER_CTX* ctx, std::span<std::uint8_t> data, const char* what) const {
    int written = 0, last = 0;
    if (c_.EVP_CipherUpdate(ctx, data.data(), &written, data.data(), static_cast<int>(data.size())) != 1 ||
        c_.EVP_CipherFinal_ex(ctx, data.data() + written, &last) != 1 ||
        static_cast<std::size_t>(written + last) != data.size())
      fail(c_, what);
  }

  void release() {
    for (EVP_MD*& md : digests_) {
      c_.EVP_MD_free(md);
      md = nullptr;
    }
    for (EVP_CIPHER*& c : aes_) {
      c_.EVP_CIPHER_free(c);
      c = nullptr;
    }
    c_.EVP_CIPHER_free(rc4_);
    rc4_ = nullptr;
    if (legacy_ != nullptr) c_.OSSL_PROVIDER_unload(legacy_);
    if (default_ != nullptr) c_.OSSL_PROVIDER_unload(default_);
    legacy_ = default_ = nullptr;
    c_.OSSL_LIB_CTX_free(library_);
    library_ = nullptr;
  }

  const Libcrypto& c_;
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
