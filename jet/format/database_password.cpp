// The password source of the running scope and the codecs it unlocked, one
// lock over both: an unlock asks the source at most once for a database,
// even when two threads open it together.
#include "jet/format/database_password.h"

#include <map>
#include <mutex>
#include <vector>

#include "core/failure.h"
#include "jet/format/cryptography.h"
#include "jet/format/office_encryption.h"

namespace mervane::jet {
namespace {

// Codecs are remembered by the header's description of the encryption and
// its database key: two files with both equal take the same keys.
using CodecKey = std::vector<std::uint8_t>;

struct Unlocking {
  std::shared_ptr<const PasswordSource> source;
  std::map<CodecKey, std::shared_ptr<const PageCodec>> unlocked;
};

std::mutex& unlocking_lock() {
  static std::mutex lock;
  return lock;
}
Unlocking& unlocking() {
  static Unlocking state;
  return state;
}

[[noreturn]] void refuse(const std::string& path, const std::string& why) {
  throw Failure(errnum::kJetBadPassword,
                "'" + path + "' is an ACE database encrypted with a database password, " + why + " Nothing was changed.");
}

}  // namespace

struct PasswordScope::Saved {
  Unlocking outer;
};

PasswordScope::PasswordScope(PasswordSource source) : saved_(std::make_unique<Saved>()) {
  std::lock_guard<std::mutex> hold(unlocking_lock());
  saved_->outer = std::move(unlocking());
  unlocking() = Unlocking{std::make_shared<const PasswordSource>(std::move(source)), {}};
}

PasswordScope::~PasswordScope() {
  std::lock_guard<std::mutex> hold(unlocking_lock());
  unlocking() = std::move(saved_->outer);
}

std::shared_ptr<const PageCodec> unlock_encrypted_ace(std::span<const std::uint8_t> header_page,
                                                      std::uint32_t database_key, const std::string& path) {
  const std::shared_ptr<const Cryptography> crypto = installed_cryptography();
  if (!crypto) {
    const std::string failure = cryptography_load_failure();
    if (!failure.empty())
      refuse(path, "and the cryptography library to decrypt it with could not be loaded (" + failure + ").");
    refuse(path, "and this build of the program has no cryptography library to decrypt it with (it is built "
                 "without OpenSSL's libcrypto).");
  }
  const std::span<const std::uint8_t> info = office_encryption_info(header_page);
  CodecKey key(info.begin(), info.end());
  for (int shift = 0; shift < 32; shift += 8) key.push_back(static_cast<std::uint8_t>(database_key >> shift));

  std::lock_guard<std::mutex> hold(unlocking_lock());
  Unlocking& state = unlocking();
  if (const auto found = state.unlocked.find(key); found != state.unlocked.end()) return found->second;
  const std::string how = state.source ? state.source->how_to_give : std::string();
  std::optional<Secret> password;
  if (state.source && state.source->ask) password = state.source->ask(path);
  if (!password)
    refuse(path, "and no password was given." + (how.empty() ? std::string() : " " + how));
  std::shared_ptr<const PageCodec> codec = unlock_office_encryption(header_page, database_key, password->text(),
                                                                    *crypto, path);
  state.unlocked.emplace(std::move(key), codec);
  return codec;
}

}  // namespace mervane::jet
