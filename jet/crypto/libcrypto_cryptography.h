#pragma once
// The engine's cryptography (jet/format/cryptography.h) from OpenSSL's
// libcrypto. A program that is to open encrypted ACE databases installs it
// at start-up, to be made when the first encrypted file is opened:
//
//   jet::install_cryptography_loader(jet::libcrypto_cryptography);
//
// libcrypto is loaded at run time, by its name, on the first call here:
// a program that opens no encrypted file never loads it.
//
// RC4 lives in OpenSSL 3's legacy provider; it is loaded into a library
// context of our own, so that the process's default context (and whatever
// else uses libcrypto in it) is left as it was.
#include <memory>

#include "jet/format/cryptography.h"

namespace mervane::jet {

// Throws std::runtime_error when libcrypto cannot be loaded or cannot
// provide SHA-1, AES and RC4.
std::shared_ptr<const Cryptography> libcrypto_cryptography();

}  // namespace mervane::jet
