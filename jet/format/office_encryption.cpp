// Office encryption of an ACE file: the description in the header page
// read, the password checked against its verifier, and a codec made from
// the keys the password derives (MS-OFFCRYPTO: 2.3.4.5 standard, 2.3.4.10
// agile, 2.3.5 RC4 CryptoAPI). Nothing here keeps the password: each step
// derives what the next needs and wipes its own copies.
#include "jet/format/office_encryption.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "core/contract.h"
#include "core/failure.h"
#include "jet/format/format.h"
#include "jet/format/secret.h"

namespace mervane::jet {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Span = std::span<const std::uint8_t>;

[[noreturn]] void refuse(const std::string& path, const std::string& why) {
  throw Failure(errnum::kJetBadPassword, "'" + path + "' is an ACE database encrypted with a database password, " +
                                             why + " Nothing was changed.");
}

[[noreturn]] void unsupported(const std::string& path, const std::string& kind) {
  refuse(path, "under " + kind + ", which this engine does not decrypt. To compact or repair it, open it in Access, "
                                 "remove the password (File > Info > Decrypt Database), and try again.");
}

[[noreturn]] void wrong_password(const std::string& path) {
  refuse(path, "and the password given is not its password. Check the password (it is case-sensitive) and try again.");
}

// The password as Office hashes it: UTF-16 little-endian, at most 255 units.
// A byte that is not part of valid UTF-8 stands for itself (Latin-1).
SecretBytes office_password(const std::string& utf8) {
  constexpr std::size_t kMaxUnits = 255;
  SecretBytes out;
  std::size_t units = 0;
  auto put_unit = [&](std::uint32_t unit) {
    out.push_back(static_cast<std::uint8_t>(unit));
    out.push_back(static_cast<std::uint8_t>(unit >> 8));
    ++units;
  };
  for (std::size_t i = 0; i < utf8.size() && units < kMaxUnits;) {
    const auto b = static_cast<std::uint8_t>(utf8[i]);
    const int length = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    std::uint32_t cp = b;
    bool valid = length > 0 && i + length <= utf8.size();
    if (valid && length > 1) {
      cp = b & (0x7F >> length);
      for (int k = 1; k < length; ++k) {
        const auto c = static_cast<std::uint8_t>(utf8[i + k]);
        if ((c & 0xC0) != 0x80) valid = false;
        cp = (cp << 6) | (c & 0x3F);
      }
    }
    if (!valid) {
      put_unit(b);
      ++i;
      continue;
    }
    i += length;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      put_unit(0xD800 | (cp >> 10));
      if (units < kMaxUnits) put_unit(0xDC00 | (cp & 0x3FF));
    } else {
      put_unit(cp);
    }
  }
  return out;
}

void fix_length(Bytes& bytes, std::size_t length, std::uint8_t pad = 0) {
  bytes.resize(length, pad);
}

Bytes le32(std::uint32_t v) {
  Bytes b(4);
  put_u32(b.data(), v);
  return b;
}

// The block a page's key or IV is derived from: the database key XOR the
// page number, little-endian; 0 for the verifier.
Bytes page_block(std::uint32_t database_key, std::uint32_t number) { return le32(database_key ^ number); }

// H0 = H(salt + password), then H(i + H) for i from 0 to iterations - 1.
SecretBytes iterated_hash(const Cryptography& crypto, HashAlgorithm algorithm, Span salt, Span password,
                          std::uint32_t iterations) {
  SecretBytes h(crypto.digest(algorithm, {salt, password}));
  for (std::uint32_t i = 0; i < iterations; ++i) {
    const Bytes counter = le32(i);
    h = SecretBytes(crypto.digest(algorithm, {counter, h.span()}));
  }
  return h;
}

// ---------------------------------------------------------------------------
// Standard encryption: an EncryptionHeader and an EncryptionVerifier.

constexpr std::uint32_t kFlagCryptoApi = 0x04;
constexpr std::uint32_t kFlagExternal = 0x10;
constexpr std::uint32_t kFlagAes = 0x20;
constexpr std::uint32_t kAlgRc4 = 0x6801;
constexpr std::uint32_t kAlgAes128 = 0x660E;
constexpr std::uint32_t kAlgAes192 = 0x660F;
constexpr std::uint32_t kAlgAes256 = 0x6610;
constexpr std::uint32_t kAlgSha1 = 0x8004;
constexpr std::uint32_t kSaltSize = 16;
constexpr std::uint32_t kStandardSpinCount = 50000;

struct StandardInfo {
  bool aes = false;
  std::uint32_t key_bits = 0;
  Bytes salt, encrypted_verifier, encrypted_verifier_hash;
  std::uint32_t verifier_hash_size = 0;
};

std::uint32_t read32(Span info, std::size_t at, const std::string& path) {
  if (at + 4 > info.size()) unsupported(path, "an encryption whose description is cut short");
  return get_u32(info.data() + at);
}

Bytes read_bytes(Span info, std::size_t at, std::size_t length, const std::string& path) {
  if (at + length > info.size()) unsupported(path, "an encryption whose description is cut short");
  return Bytes(info.begin() + static_cast<std::ptrdiff_t>(at), info.begin() + static_cast<std::ptrdiff_t>(at + length));
}

// The CSP name decides RC4's key length where the header leaves it 0: 40
// bits for the "Base" provider (or none named), 128 for the others.
bool names_base_provider(Span csp) {
  std::string ascii;
  for (std::size_t i = 0; i + 1 < csp.size(); i += 2) {
    const std::uint16_t unit = get_u16(csp.data() + i);
    if (unit == 0) break;
    ascii += unit < 0x80 ? static_cast<char>(std::tolower(unit)) : '?';
  }
  return ascii.find_first_not_of(' ') == std::string::npos || ascii.find(" base ") != std::string::npos;
}

StandardInfo read_standard_info(Span info, const std::string& path) {
  StandardInfo s;
  const std::uint32_t header_size = read32(info, 8, path);
  constexpr std::size_t kHeader = 12;
  const std::uint32_t flags = read32(info, kHeader, path);
  const std::uint32_t alg = read32(info, kHeader + 8, path);
  const std::uint32_t hash = read32(info, kHeader + 12, path);
  std::uint32_t key_bits = read32(info, kHeader + 16, path);
  if ((flags & kFlagExternal) != 0 || (flags & kFlagCryptoApi) == 0) unsupported(path, "an external encryption provider");
  if (hash != 0 && hash != kAlgSha1) unsupported(path, "standard encryption with a hash other than SHA-1");
  s.aes = (flags & kFlagAes) != 0;
  if (alg == 0) {
    if (key_bits == 0 && !s.aes) {
      const std::size_t csp_at = kHeader + 32;
      const std::size_t csp_end = std::min<std::size_t>(kHeader + header_size, info.size());
      key_bits = names_base_provider(csp_at < csp_end ? info.subspan(csp_at, csp_end - csp_at) : Span{}) ? 40 : 128;
    }
  } else if (alg == kAlgRc4) {
    if (s.aes) unsupported(path, "an encryption whose header names both RC4 and AES");
  } else if (alg == kAlgAes128 || alg == kAlgAes192 || alg == kAlgAes256) {
    if (!s.aes) unsupported(path, "an encryption whose header names AES without its flag");
    const std::uint32_t bits = alg == kAlgAes128 ? 128 : alg == kAlgAes192 ? 192 : 256;
    if (key_bits == 0) key_bits = bits;
    if (key_bits != bits) unsupported(path, "AES with a key length its algorithm does not have");
  } else {
    unsupported(path, "standard encryption with the cipher " + std::to_string(alg));
  }
  if (s.aes && key_bits == 0) key_bits = 128;
  if (s.aes && key_bits != 128 && key_bits != 192 && key_bits != 256)
    unsupported(path, "AES with a key of " + std::to_string(key_bits) + " bits");
  if (!s.aes && (key_bits < 40 || key_bits > 128 || key_bits % 8 != 0))
    unsupported(path, "RC4 with a key of " + std::to_string(key_bits) + " bits");
  s.key_bits = key_bits;
  const std::size_t verifier = kHeader + header_size;
  if (read32(info, verifier, path) != kSaltSize) unsupported(path, "standard encryption with an unusual salt");
  s.salt = read_bytes(info, verifier + 4, kSaltSize, path);
  s.encrypted_verifier = read_bytes(info, verifier + 20, 16, path);
  s.verifier_hash_size = read32(info, verifier + 36, path);
  if (s.verifier_hash_size != 20) unsupported(path, "standard encryption with an unusual verifier");
  s.encrypted_verifier_hash = read_bytes(info, verifier + 40, s.aes ? 32 : 20, path);
  return s;
}

// RC4 through CryptoAPI: a page's key is SHA-1(H0 + block), cut to the key
// length; a 40-bit key is padded with zeros to 128 bits.
class Rc4CryptoApiCodec final : public PageCodec {
 public:
  Rc4CryptoApiCodec(const Cryptography& crypto, SecretBytes base, std::uint32_t key_bits, std::uint32_t database_key)
      : crypto_(crypto), base_(std::move(base)), key_bits_(key_bits), database_key_(database_key) {}

  SecretBytes key(Span block) const {
    SecretBytes key(crypto_.digest(HashAlgorithm::Sha1, {base_.span(), block}));
    key.resize(key_bits_ / 8);
    if (key_bits_ == 40) key.resize(16);
    return key;
  }
  void decode(std::uint32_t number, std::span<std::uint8_t> page) const override { apply(number, page); }
  void encode(std::uint32_t number, std::span<std::uint8_t> page) const override { apply(number, page); }
  std::string description() const override {
    return "Office standard encryption (RC4 through CryptoAPI, " + std::to_string(key_bits_) + "-bit key)";
  }

 private:
  void apply(std::uint32_t number, std::span<std::uint8_t> page) const {
    crypto_.rc4(key(page_block(database_key_, number)).span(), page);
  }
  const Cryptography& crypto_;
  SecretBytes base_;
  std::uint32_t key_bits_;
  std::uint32_t database_key_;
};

// Standard AES: the key of a block is derived from the iterated hash
// (50,000 rounds, computed once) as CryptoAPI's CryptDeriveKey does; pages
// are encrypted in ECB.
class StandardAesCodec final : public PageCodec {
 public:
  StandardAesCodec(const Cryptography& crypto, SecretBytes iterated, std::uint32_t key_bits,
                   std::uint32_t database_key)
      : crypto_(crypto), iterated_(std::move(iterated)), key_bits_(key_bits), database_key_(database_key) {}

  SecretBytes key(Span block) const {
    SecretBytes final_hash(crypto_.digest(HashAlgorithm::Sha1, {iterated_.span(), block}));
    auto x = [&](std::uint8_t fill) {
      SecretBytes buffer(Bytes(64, fill));
      for (std::size_t i = 0; i < final_hash.size(); ++i) buffer[i] ^= final_hash[i];
      return SecretBytes(crypto_.digest(HashAlgorithm::Sha1, {buffer.span()}));
    };
    SecretBytes key = x(0x36);
    const SecretBytes second = x(0x5C);
    key.append(second.span());
    key.resize(key_bits_ / 8);
    return key;
  }
  void decode(std::uint32_t number, std::span<std::uint8_t> page) const override { apply(false, number, page); }
  void encode(std::uint32_t number, std::span<std::uint8_t> page) const override { apply(true, number, page); }
  std::string description() const override {
    return "Office standard encryption (AES-" + std::to_string(key_bits_) + ", SHA1)";
  }

 private:
  void apply(bool encrypt, std::uint32_t number, std::span<std::uint8_t> page) const {
    crypto_.aes(encrypt, BlockChaining::Ecb, key(page_block(database_key_, number)).span(), {}, page);
  }
  const Cryptography& crypto_;
  SecretBytes iterated_;
  std::uint32_t key_bits_;
  std::uint32_t database_key_;
};

bool verifier_matches(const Cryptography& crypto, Span verifier, Span verifier_hash, std::size_t hash_size,
                      HashAlgorithm algorithm) {
  Bytes expected = crypto.digest(algorithm, {verifier});
  if (expected.size() < hash_size || verifier_hash.size() < hash_size) return false;
  return std::equal(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(hash_size), verifier_hash.begin());
}

std::shared_ptr<const PageCodec> unlock_standard(Span info, std::uint32_t database_key, const SecretBytes& password,
                                                 const Cryptography& crypto, const std::string& path) {
  const StandardInfo s = read_standard_info(info, path);
  const Bytes zero = le32(0);
  if (!s.aes) {
    SecretBytes base(crypto.digest(HashAlgorithm::Sha1, {s.salt, password.span()}));
    auto codec = std::make_shared<Rc4CryptoApiCodec>(crypto, std::move(base), s.key_bits, database_key);
    // One keystream runs over the verifier and on over its hash.
    SecretBytes both(s.encrypted_verifier);
    both.append(s.encrypted_verifier_hash);
    crypto.rc4(codec->key(zero).span(), both.writable());
    if (!verifier_matches(crypto, both.span().first(16), both.span().subspan(16), s.verifier_hash_size,
                          HashAlgorithm::Sha1))
      wrong_password(path);
    return codec;
  }
  SecretBytes iterated = iterated_hash(crypto, HashAlgorithm::Sha1, s.salt, password.span(), kStandardSpinCount);
  auto codec = std::make_shared<StandardAesCodec>(crypto, std::move(iterated), s.key_bits, database_key);
  const SecretBytes key = codec->key(zero);
  SecretBytes verifier(s.encrypted_verifier), verifier_hash(s.encrypted_verifier_hash);
  crypto.aes(false, BlockChaining::Ecb, key.span(), {}, verifier.writable());
  crypto.aes(false, BlockChaining::Ecb, key.span(), {}, verifier_hash.writable());
  if (!verifier_matches(crypto, verifier.span(), verifier_hash.span(), s.verifier_hash_size, HashAlgorithm::Sha1))
    wrong_password(path);
  return codec;
}

// ---------------------------------------------------------------------------
// Agile encryption: an XML descriptor. Only the attributes of two elements
// matter here: keyData (the data key's cipher and the salt of the pages'
// IVs) and the password key encryptor's encryptedKey.

using Attributes = std::map<std::string, std::string>;

// The attributes of the first element named `name` (with or without a
// namespace prefix) in `xml`; empty when there is none.
Attributes element_attributes(const std::string& xml, const std::string& name) {
  Attributes out;
  std::size_t at = 0;
  while ((at = xml.find('<', at)) != std::string::npos) {
    ++at;
    std::size_t end = xml.find_first_of(" \t\r\n/>", at);
    if (end == std::string::npos) break;
    std::string tag = xml.substr(at, end - at);
    if (const std::size_t colon = tag.find(':'); colon != std::string::npos) tag = tag.substr(colon + 1);
    if (tag != name) continue;
    const std::size_t close = xml.find('>', end);
    const std::string body = xml.substr(end, close == std::string::npos ? std::string::npos : close - end);
    std::size_t p = 0;
    while ((p = body.find('=', p)) != std::string::npos) {
      std::size_t key_end = p;
      while (key_end > 0 && std::isspace(static_cast<unsigned char>(body[key_end - 1]))) --key_end;
      std::size_t key_start = key_end;
      while (key_start > 0 && !std::isspace(static_cast<unsigned char>(body[key_start - 1]))) --key_start;
      std::size_t q = body.find_first_of("\"'", p);
      if (q == std::string::npos) break;
      const std::size_t q_end = body.find(body[q], q + 1);
      if (q_end == std::string::npos) break;
      out[body.substr(key_start, key_end - key_start)] = body.substr(q + 1, q_end - q - 1);
      p = q_end + 1;
    }
    return out;
  }
  return out;
}

// Base64 as the descriptor writes its binary values; false on anything else.
bool decode_base64(const std::string& text, Bytes& out) {
  out.clear();
  std::uint32_t buffer = 0;
  int bits = 0;
  for (char c : text) {
    int v;
    if (c >= 'A' && c <= 'Z') v = c - 'A';
    else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
    else if (c >= '0' && c <= '9') v = c - '0' + 52;
    else if (c == '+') v = 62;
    else if (c == '/') v = 63;
    else if (c == '=' || std::isspace(static_cast<unsigned char>(c))) continue;
    else return false;
    buffer = (buffer << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>(buffer >> bits));
    }
  }
  return true;
}

struct AgileParameters {
  HashAlgorithm hash = HashAlgorithm::Sha1;
  std::uint32_t key_bits = 0, block_size = 0;
  Bytes salt;
};

AgileParameters read_agile_parameters(const Attributes& a, const std::string& path) {
  AgileParameters p;
  auto text = [&](const char* name) {
    const auto it = a.find(name);
    if (it == a.end()) unsupported(path, std::string("agile encryption whose descriptor lacks ") + name);
    return it->second;
  };
  auto number = [&](const char* name) {
    const std::string t = text(name);
    std::uint32_t v = 0;
    for (char c : t) {
      if (c < '0' || c > '9' || v > 100000000) unsupported(path, std::string("agile encryption with an odd ") + name);
      v = v * 10 + static_cast<std::uint32_t>(c - '0');
    }
    return v;
  };
  if (text("cipherAlgorithm") != "AES") unsupported(path, "agile encryption with the cipher " + text("cipherAlgorithm"));
  if (text("cipherChaining") != "ChainingModeCBC")
    unsupported(path, "agile encryption chained by " + text("cipherChaining"));
  if (!parse_hash_name(text("hashAlgorithm"), p.hash))
    unsupported(path, "agile encryption with the hash " + text("hashAlgorithm"));
  p.key_bits = number("keyBits");
  p.block_size = number("blockSize");
  if ((p.key_bits != 128 && p.key_bits != 192 && p.key_bits != 256) || p.block_size != 16)
    unsupported(path, "agile AES with a key of " + std::to_string(p.key_bits) + " bits");
  if (!decode_base64(text("saltValue"), p.salt) || p.salt.empty())
    unsupported(path, "agile encryption with an unreadable salt");
  return p;
}

class AgileCodec final : public PageCodec {
 public:
  AgileCodec(const Cryptography& crypto, SecretBytes key, AgileParameters data, std::uint32_t database_key)
      : crypto_(crypto), key_(std::move(key)), data_(std::move(data)), database_key_(database_key) {}

  void decode(std::uint32_t number, std::span<std::uint8_t> page) const override { apply(false, number, page); }
  void encode(std::uint32_t number, std::span<std::uint8_t> page) const override { apply(true, number, page); }
  std::string description() const override {
    return "Office agile encryption (AES-" + std::to_string(data_.key_bits) + ", " + hash_name(data_.hash) + ")";
  }

 private:
  void apply(bool encrypt, std::uint32_t number, std::span<std::uint8_t> page) const {
    const Bytes block = page_block(database_key_, number);
    Bytes iv = crypto_.digest(data_.hash, {data_.salt, block});
    fix_length(iv, data_.block_size, 0x36);
    crypto_.aes(encrypt, BlockChaining::Cbc, key_.span(), iv, page);
  }
  const Cryptography& crypto_;
  SecretBytes key_;
  AgileParameters data_;
  std::uint32_t database_key_;
};

// The block keys of the password key encryptor (MS-OFFCRYPTO 2.3.4.13).
constexpr std::uint8_t kVerifierInputBlock[] = {0xfe, 0xa7, 0xd2, 0x76, 0x3b, 0x4b, 0x9e, 0x79};
constexpr std::uint8_t kVerifierValueBlock[] = {0xd7, 0xaa, 0x0f, 0x6d, 0x30, 0x61, 0x34, 0x4e};
constexpr std::uint8_t kKeyValueBlock[] = {0x14, 0x6e, 0x0b, 0xe7, 0xab, 0xac, 0xd0, 0xd6};

std::shared_ptr<const PageCodec> unlock_agile(Span info, std::uint32_t database_key, const SecretBytes& password,
                                              const Cryptography& crypto, const std::string& path) {
  if (info.size() < 8) unsupported(path, "agile encryption whose description is cut short");
  const std::string xml(info.begin() + 8, info.end());
  const Attributes key_data = element_attributes(xml, "keyData");
  const Attributes encrypted_key = element_attributes(xml, "encryptedKey");
  if (key_data.empty() || encrypted_key.empty())
    unsupported(path, "agile encryption without a password key encryptor (a certificate's, perhaps)");
  AgileParameters data = read_agile_parameters(key_data, path);
  const AgileParameters by_password = read_agile_parameters(encrypted_key, path);
  // The format allows at most ten million rounds; a larger count is a
  // damaged or hostile description, whose hashing alone would hold every
  // open for minutes.
  constexpr std::uint32_t kMostSpins = 10000000;
  std::uint32_t spin_count = 0;
  for (char c : encrypted_key.count("spinCount") ? encrypted_key.at("spinCount") : std::string("x")) {
    if (c < '0' || c > '9' || spin_count > kMostSpins) unsupported(path, "agile encryption with an odd spin count");
    spin_count = spin_count * 10 + static_cast<std::uint32_t>(c - '0');
  }
  if (spin_count > kMostSpins) unsupported(path, "agile encryption with an odd spin count");
  Bytes input, value, key_value;
  if (!decode_base64(encrypted_key.count("encryptedVerifierHashInput") ? encrypted_key.at("encryptedVerifierHashInput") : "", input) ||
      !decode_base64(encrypted_key.count("encryptedVerifierHashValue") ? encrypted_key.at("encryptedVerifierHashValue") : "", value) ||
      !decode_base64(encrypted_key.count("encryptedKeyValue") ? encrypted_key.at("encryptedKeyValue") : "", key_value) ||
      input.empty() || value.empty() || key_value.empty() || input.size() % 16 || value.size() % 16 ||
      key_value.size() % 16)
    unsupported(path, "agile encryption with an unreadable verifier");

  const SecretBytes iterated = iterated_hash(crypto, by_password.hash, by_password.salt, password.span(), spin_count);
  Bytes iv = by_password.salt;
  fix_length(iv, by_password.block_size);
  // Each of the three values is encrypted under a key of its own block.
  auto decrypt = [&](Span block, Bytes encrypted) {
    SecretBytes key(crypto.digest(by_password.hash, {iterated.span(), block}));
    key.resize(by_password.key_bits / 8, 0x36);
    SecretBytes plain(std::move(encrypted));
    crypto.aes(false, BlockChaining::Cbc, key.span(), iv, plain.writable());
    return plain;
  };
  const SecretBytes verifier_input = decrypt(kVerifierInputBlock, input);
  const SecretBytes verifier_value = decrypt(kVerifierValueBlock, value);
  const std::size_t hash_size = crypto.digest(by_password.hash, {}).size();
  if (!verifier_matches(crypto, verifier_input.span().first(std::min<std::size_t>(verifier_input.size(), by_password.salt.size())),
                        verifier_value.span(), hash_size, by_password.hash))
    wrong_password(path);
  SecretBytes key = decrypt(kKeyValueBlock, key_value);
  if (key.size() < data.key_bits / 8) unsupported(path, "agile encryption whose data key is cut short");
  key.resize(data.key_bits / 8);
  return std::make_shared<AgileCodec>(crypto, std::move(key), std::move(data), database_key);
}

}  // namespace

std::span<const std::uint8_t> office_encryption_info(std::span<const std::uint8_t> header_page) {
  if (header_page.size() < office_crypt::kInfo) return {};
  const std::size_t length = get_u16(header_page.data() + office_crypt::kInfoLength);
  return header_page.subspan(office_crypt::kInfoLength, std::min(length + 2, header_page.size() - office_crypt::kInfoLength));
}

std::shared_ptr<const PageCodec> unlock_office_encryption(std::span<const std::uint8_t> header_page,
                                                          std::uint32_t database_key, const std::string& password,
                                                          const Cryptography& crypto, const std::string& path) {
  const Span stretch = office_encryption_info(header_page);
  if (stretch.size() < 2 + 8) unsupported(path, "an encryption whose description is missing");
  const Span info = stretch.subspan(2);
  const std::uint16_t major = get_u16(info.data());
  const std::uint16_t minor = get_u16(info.data() + 2);
  const SecretBytes unicode = office_password(password);
  if (major == 4 && minor == 4) return unlock_agile(info, database_key, unicode, crypto, path);
  if ((major == 2 || major == 3 || major == 4) && minor == 2)
    return unlock_standard(info, database_key, unicode, crypto, path);
  if (minor == 3) unsupported(path, "extensible encryption");
  if (major == 1 && minor == 1) unsupported(path, "Office binary RC4 encryption");
  unsupported(path, "an encryption of version " + std::to_string(major) + "." + std::to_string(minor));
}

std::shared_ptr<const PageCodec> write_office_encryption(std::span<std::uint8_t> header_page,
                                                         std::uint32_t database_key, OfficeEncryptionKind kind,
                                                         const std::string& password, const Cryptography& crypto) {
  MERVANE_REQUIRE(kind != OfficeEncryptionKind::Agile, "agile descriptors are read, not written");
  const bool aes = kind == OfficeEncryptionKind::StandardAes;
  // "Microsoft Enhanced RSA and AES Cryptographic Provider" and the
  // enhanced RC4 one, as Access names them.
  const std::string csp = aes ? "Microsoft Enhanced RSA and AES Cryptographic Provider"
                              : "Microsoft Enhanced Cryptographic Provider v1.0";
  Bytes header(32);
  const std::uint32_t flags = kFlagCryptoApi | (aes ? kFlagAes : 0);
  put_u32(&header[0], flags);
  put_u32(&header[8], aes ? kAlgAes128 : kAlgRc4);
  put_u32(&header[12], kAlgSha1);
  put_u32(&header[16], 128);
  put_u32(&header[20], aes ? 0x18 : 0x01);  // PROV_RSA_AES, PROV_RSA_FULL
  for (char c : csp) {
    header.push_back(static_cast<std::uint8_t>(c));
    header.push_back(0);
  }
  header.insert(header.end(), {0, 0});

  Bytes salt(kSaltSize), verifier(16);
  crypto.random_bytes(salt);
  crypto.random_bytes(verifier);
  Bytes verifier_hash = crypto.digest(HashAlgorithm::Sha1, {verifier});
  const SecretBytes unicode = office_password(password);
  std::shared_ptr<const PageCodec> codec;
  const Bytes zero = le32(0);
  if (aes) {
    auto c = std::make_shared<StandardAesCodec>(
        crypto, iterated_hash(crypto, HashAlgorithm::Sha1, salt, unicode.span(), kStandardSpinCount), 128, database_key);
    const SecretBytes key = c->key(zero);
    fix_length(verifier_hash, 32);
    crypto.aes(true, BlockChaining::Ecb, key.span(), {}, verifier);
    crypto.aes(true, BlockChaining::Ecb, key.span(), {}, verifier_hash);
    codec = c;
  } else {
    auto c = std::make_shared<Rc4CryptoApiCodec>(
        crypto, SecretBytes(crypto.digest(HashAlgorithm::Sha1, {salt, unicode.span()})), 128, database_key);
    Bytes both = verifier;
    both.insert(both.end(), verifier_hash.begin(), verifier_hash.end());
    crypto.rc4(c->key(zero).span(), both);
    std::copy(both.begin(), both.begin() + 16, verifier.begin());
    verifier_hash.assign(both.begin() + 16, both.end());
    codec = c;
  }

  Bytes info(12);
  put_u16(&info[0], 4);
  put_u16(&info[2], 2);
  put_u32(&info[4], flags);
  put_u32(&info[8], static_cast<std::uint32_t>(header.size()));
  info.insert(info.end(), header.begin(), header.end());
  const Bytes salt_size = le32(kSaltSize);
  info.insert(info.end(), salt_size.begin(), salt_size.end());
  info.insert(info.end(), salt.begin(), salt.end());
  info.insert(info.end(), verifier.begin(), verifier.end());
  const Bytes hash_size = le32(20);
  info.insert(info.end(), hash_size.begin(), hash_size.end());
  info.insert(info.end(), verifier_hash.begin(), verifier_hash.end());
  MERVANE_REQUIRE(office_crypt::kInfo + info.size() <= header_page.size(), "the description fits the header page");
  put_u16(header_page.data() + office_crypt::kInfoLength, static_cast<std::uint16_t>(info.size()));
  std::copy(info.begin(), info.end(), header_page.begin() + office_crypt::kInfo);
  return codec;
}

}  // namespace mervane::jet
