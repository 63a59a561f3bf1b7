// The shipped password component (PBKDF2-HMAC-SHA256) and the factory.

#include <gtest/gtest.h>

#include "core/failure.h"
#include "logon/password_component.h"
#include "logon/pbkdf2_password.h"

namespace {

using logon::Pbkdf2PasswordComponent;

TEST(Pbkdf2Password, KnownVectorVerifies) {
  // PBKDF2-HMAC-SHA256 of "passwd" with the salt "salt" and 1 iteration
  // (RFC 7914, section 11): the first 32 bytes of the derived key.
  const QByteArray key = QByteArray::fromHex(
      "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc");
  // Puts the stored form together by hand: scheme, iterations, salt and key, separated by "$", the
  // last two in base64. With this salt it starts "pbkdf2-sha256$1$c2FsdA==$".
  const QString stored = QStringLiteral("pbkdf2-sha256$1$") + QString::fromLatin1(QByteArray("salt").toBase64()) +
                         QLatin1Char('$') + QString::fromLatin1(key.toBase64());
  Pbkdf2PasswordComponent component;
  EXPECT_TRUE(component.verify(stored, QStringLiteral("passwd")));
  EXPECT_FALSE(component.verify(stored, QStringLiteral("Passwd")));
  // With the salt passed in, hash gives the same text each time, so the whole string can be
  // compared and the writing side is checked against the same vector as verify.
  EXPECT_EQ(Pbkdf2PasswordComponent::hash(QStringLiteral("passwd"), 1, "salt"), stored);
}

// The password holds letters outside ASCII, so hashing and verifying must turn it into bytes in
// the same way. Wrong tries include the password without its last character and a null string.
TEST(Pbkdf2Password, HashesAreSaltedAndVerifyOnlyTheirPassword) {
  const QString first = Pbkdf2PasswordComponent::hash(QStringLiteral("grüße 123"), 1000);
  const QString second = Pbkdf2PasswordComponent::hash(QStringLiteral("grüße 123"), 1000);
  EXPECT_NE(first, second) << "each hash has its own salt";
  EXPECT_TRUE(first.startsWith(QStringLiteral("pbkdf2-sha256$1000$")));
  EXPECT_FALSE(first.contains(QStringLiteral("grüße")));
  Pbkdf2PasswordComponent component;
  EXPECT_TRUE(component.verify(first, QStringLiteral("grüße 123")));
  EXPECT_TRUE(component.verify(second, QStringLiteral("grüße 123")));
  EXPECT_FALSE(component.verify(first, QStringLiteral("grüße 12")));
  EXPECT_FALSE(component.verify(first, QString()));
}

TEST(Pbkdf2Password, StoredTextsOfOtherFormsNeverVerify) {
  // The fixed salt makes this text, and the altered copy made from it, the same on every run.
  const QString good = Pbkdf2PasswordComponent::hash(QStringLiteral("apple"), 1000, "0123456789abcdef");
  QString tampered = good;
  // The 32-byte key takes 44 base64 characters, the last being "=". The character before that
  // carries padding bits, but the third from the end is all key, so changing it always changes the
  // key. Choosing between A and B ensures that it differs.
  tampered[tampered.size() - 3] = tampered[tampered.size() - 3] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
  // The malformed entries vary one part at a time: another scheme, zero iterations, a count beyond
  // 32 bits, an empty salt, a key of three bytes and a key that is not base64. Each must give
  // false rather than throw.
  const QString stored[] = {
      QStringLiteral("apple"),  // a plain password is never compared as text
      QString(),
      tampered,
      QStringLiteral("pbkdf2-sha1$1000$c2FsdA==$AAAAAAAAAAAAAAAAAAAAAA=="),
      QStringLiteral("pbkdf2-sha256$0$c2FsdA==$AAAAAAAAAAAAAAAAAAAAAA=="),
      QStringLiteral("pbkdf2-sha256$99999999999$c2FsdA==$AAAAAAAAAAAAAAAAAAAAAA=="),
      QStringLiteral("pbkdf2-sha256$1000$$AAAAAAAAAAAAAAAAAAAAAA=="),
      QStringLiteral("pbkdf2-sha256$1000$c2FsdA==$AAAA"),
      QStringLiteral("pbkdf2-sha256$1000$c2FsdA==$not base64!"),
  };
  Pbkdf2PasswordComponent component;
  for (const QString& s : stored) EXPECT_FALSE(component.verify(s, QStringLiteral("apple"))) << s.toStdString();
  // The untouched text still verifies, so the refusals above are not those of a component that
  // refuses everything.
  EXPECT_TRUE(component.verify(good, QStringLiteral("apple")));
}

// Its stored form is unlike that of the shipped component, so a true result from verify proves
// that the installed class was the one created.
class AcceptsWord : public logon::PasswordComponent {
 public:
  bool verify(const QString& stored, const QString& typed) override { return stored == "site:" + typed; }
};

TEST(PasswordComponentFactory, CreatesTheShippedComponentOrOneASiteInstalled) {
  auto shipped = logon::PasswordComponentFactory::create(logon::kPasswordComponentClassId);
  ASSERT_NE(dynamic_cast<Pbkdf2PasswordComponent*>(shipped.get()), nullptr);

  const QString siteClass = QStringLiteral("{00000000-1111-2222-3333-444444444444}");
  // An id that was never installed throws; there is no fallback to the shipped component.
  EXPECT_THROW(logon::PasswordComponentFactory::create(siteClass), mervane::Failure);
  logon::PasswordComponentFactory::install(siteClass, [] { return std::make_unique<AcceptsWord>(); });
  EXPECT_TRUE(logon::PasswordComponentFactory::create(siteClass.toLower())->verify("site:x", "x"));
  // Removes the site's class again, both to test removal and because installed makers outlast this
  // test.
  logon::PasswordComponentFactory::install(siteClass, nullptr);
  try {
    logon::PasswordComponentFactory::create(siteClass);
    FAIL() << "a removed class was created";
  } catch (const mervane::Failure& failure) {
    EXPECT_EQ(failure.number(), 429);
  }
}

}  // namespace
