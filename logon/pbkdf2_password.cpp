/*
 * Turns a password into a text that holds all that is needed to check it later, and checks typed
 * passwords against such texts. hash derives a key from the password and a random salt and writes
 * scheme, iterations, salt and key, joined by '$'. verify splits that text, derives a key from the
 * typed password with the same salt and iterations, and compares the two.
 */
#include "logon/pbkdf2_password.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QStringList>

namespace logon {

namespace {

const QString kScheme = QStringLiteral("pbkdf2-sha256");
constexpr int kSaltBytes = 16;
constexpr int kKeyBytes = 32;
// verify derives as many bytes as the stored key has, so this floor keeps a very short key from
// being accepted.
constexpr int kMinKeyBytes = 16;

QByteArray deriveKey(const QString& password, const QByteArray& salt, int iterations, int length) {
  return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt,
                                            iterations, static_cast<quint64>(length));
}

// Compares without stopping at the first difference, so that the time taken
// tells nothing about how much of the key matched.
bool equalInConstantTime(const QByteArray& a, const QByteArray& b) {
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  for (qsizetype i = 0; i < a.size(); ++i) {
    difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  }
  return difference == 0;
}

// Text that is not valid Base64 gives an empty array, which verify refuses as a missing salt or a
// short key.
QByteArray fromBase64(const QString& text) {
  const auto result = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  return result ? *result : QByteArray();
}

}  // namespace

QString Pbkdf2PasswordComponent::hash(const QString& password, int iterations) {
  QByteArray salt(kSaltBytes, '\0');
  // The 16 bytes are filled as four 32-bit numbers, so kSaltBytes must stay a multiple of 4.
  QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(salt.data()), kSaltBytes / 4);
  return hash(password, iterations, salt);
}

QString Pbkdf2PasswordComponent::hash(const QString& password, int iterations, const QByteArray& salt) {
  const QByteArray key = deriveKey(password, salt, iterations, kKeyBytes);
  // Base64 has no '$', so verify's split finds exactly four parts.
  return kScheme + QLatin1Char('$') + QString::number(iterations) + QLatin1Char('$') +
         QString::fromLatin1(salt.toBase64()) + QLatin1Char('$') + QString::fromLatin1(key.toBase64());
}

bool Pbkdf2PasswordComponent::verify(const QString& stored, const QString& typed) {
  const QStringList parts = stored.split(QLatin1Char('$'));
  if (parts.size() != 4 || parts[0] != kScheme) return false;
  bool ok = false;
  const int iterations = parts[1].toInt(&ok);
  // The count comes from the stored text, so the upper bound limits how long one check can take.
  if (!ok || iterations < 1 || iterations > kMaxIterations) return false;
  const QByteArray salt = fromBase64(parts[2]);
  const QByteArray key = fromBase64(parts[3]);
  if (salt.isEmpty() || key.size() < kMinKeyBytes) return false;
  return equalInConstantTime(deriveKey(typed, salt, iterations, static_cast<int>(key.size())), key);
}

}  // namespace logon
