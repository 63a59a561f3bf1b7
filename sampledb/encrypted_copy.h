#pragma once
// Encrypted copies of plain ACE databases, as Access makes them when a
// user sets a database password: a fresh database key in the header, the
// description of the encryption after it, and every later page encrypted.
// The tests make their encrypted fixtures so and check them with
// mdb-reader; Access opens them with the password.
#include <cstdint>
#include <string>

#include "jet/format/cryptography.h"
#include "jet/format/office_encryption.h"

namespace mervane::jet::sampledb {

// Writes `plain` (an unencrypted ACE file) encrypted under `password` to
// `encrypted`, which must not exist. Throws Failure 3343 when `plain` is
// not a plain ACE database, 3204 when `encrypted` exists.
// REQUIRES: kind is Rc4CryptoApi or StandardAes.
void write_encrypted_copy(const std::string& plain, const std::string& encrypted, OfficeEncryptionKind kind,
                          const std::string& password, const Cryptography& crypto);

}  // namespace mervane::jet::sampledb
