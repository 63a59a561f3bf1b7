// The process's installed cryptography, and the digests' names.
#include "jet/format/cryptography.h"

#include <exception>
#include <mutex>
#include <utility>

namespace mervane::jet {
namespace {

struct Installed {
  std::mutex lock;
  std::shared_ptr<const Cryptography> cryptography;
  CryptographyLoader load = nullptr;  // not called yet
  std::string load_failure;
};
Installed& installed() {
  static Installed state;
  return state;
}

constexpr std::pair<HashAlgorithm, const char*> kHashNames[] = {
    {HashAlgorithm::Md5, "MD5"},       {HashAlgorithm::Sha1, "SHA1"},     {HashAlgorithm::Sha256, "SHA256"},
    {HashAlgorithm::Sha384, "SHA384"}, {HashAlgorithm::Sha512, "SHA512"},
};

}  // namespace

std::string hash_name(HashAlgorithm algorithm) {
  for (const auto& [a, name] : kHashNames)
    if (a == algorithm) return name;
  return "?";
}

bool parse_hash_name(const std::string& name, HashAlgorithm& out) {
  for (const auto& [a, n] : kHashNames)
    if (name == n) {
      out = a;
      return true;
    }
  return false;
}

void install_cryptography(std::shared_ptr<const Cryptography> cryptography) {
  std::lock_guard<std::mutex> hold(installed().lock);
  installed().cryptography = std::move(cryptography);
  installed().load = nullptr;
  installed().load_failure.clear();
}

void install_cryptography_loader(CryptographyLoader load) {
  std::lock_guard<std::mutex> hold(installed().lock);
  installed().cryptography = nullptr;
  installed().load = load;
  installed().load_failure.clear();
}

std::shared_ptr<const Cryptography> installed_cryptography() {
  std::lock_guard<std::mutex> hold(installed().lock);
  Installed& state = installed();
  if (state.load != nullptr) {
    const CryptographyLoader load = std::exchange(state.load, nullptr);
    try {
      state.cryptography = load();
    } catch (const std::exception& e) {
      state.load_failure = e.what();
    }
  }
  return state.cryptography;
}

std::string cryptography_load_failure() {
  std::lock_guard<std::mutex> hold(installed().lock);
  return installed().load_failure;
}

}  // namespace mervane::jet
