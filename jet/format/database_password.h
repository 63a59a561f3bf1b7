#pragma once
// Where the engine finds the password of an encrypted ACE database. The
// program that runs the engine knows how to ask a user (a password file,
// a prompt on the terminal, a field in a window); the engine asks it only
// when it opens a file that is encrypted, and remembers the keys the
// password unlocked, never the password, for the further opens the same
// run makes of that database (the check's own handle, the compacted copy
// read back), so that a user is asked once. Those keys are forgotten when
// the scope that installed the source ends.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "jet/format/page_codec.h"
#include "jet/format/secret.h"

namespace mervane::jet {

struct PasswordSource {
  // The password of the database at `path`; nothing when there is none to
  // give. Called from whichever thread opens the file, one call at a time.
  std::function<std::optional<Secret>(const std::string& path)> ask;
  // How a user gives the password, for the refusal when none was given:
  // "Give it with --password-file FILE."
  std::string how_to_give;
};

// Installs `source` for the opens made while the scope lives (one scope
// inside another puts the outer one back when it ends).
class PasswordScope {
 public:
  explicit PasswordScope(PasswordSource source);
  ~PasswordScope();
  PasswordScope(const PasswordScope&) = delete;
  PasswordScope& operator=(const PasswordScope&) = delete;

 private:
  struct Saved;
  std::unique_ptr<Saved> saved_;
};

// The codec of an ACE file's Office encryption (`header_page` unmasked),
// with the password from the installed source. Throws Failure 3031 when
// no password is given, when it is not the database's, when the kind of
// encryption is not one this engine decrypts, or when the program has no
// cryptography installed; the text says which and what to do.
std::shared_ptr<const PageCodec> unlock_encrypted_ace(std::span<const std::uint8_t> header_page,
                                                      std::uint32_t database_key, const std::string& path);

}  // namespace mervane::jet
