#pragma once
// The password component the product ships: PBKDF2-HMAC-SHA256 with a
// random salt, stored as text
//
//     pbkdf2-sha256$<iterations>$<salt, base64>$<derived key, base64>
//
// verify() derives the key from the typed password with the stored salt and
// iteration count and compares it with the stored key in constant time. A
// stored text of any other form (an empty one, a plain password) never
// verifies.

#include <QByteArray>
#include <QString>

#include "logon/password_component.h"

namespace logon {

class Pbkdf2PasswordComponent : public PasswordComponent {
 public:
  // Iterations for new hashes (the 2023 recommendation for PBKDF2-SHA256).
  static constexpr int kDefaultIterations = 600000;
  // Stored texts asking for more are refused rather than run.
  static constexpr int kMaxIterations = 10000000;

  // The stored text for `password`, with a fresh 16-byte random salt.
  static QString hash(const QString& password, int iterations = kDefaultIterations);
  // The same with a given salt (for reproducible fixtures).
  static QString hash(const QString& password, int iterations, const QByteArray& salt);

  bool verify(const QString& stored, const QString& typed) override;
};

}  // namespace logon
