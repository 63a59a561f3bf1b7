// The settings key over QSettings: registry result codes, the 255-byte read
// limit, and failures of the settings file, with the store in a temporary
// folder.
#include "platform/settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace platform;

// Points QSettings at a temporary folder and opens the root key there, so that the tests neither
// read nor change the settings of the user who runs them. The folder and its contents go away with
// the fixture.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    // Both formats are redirected, as each has its own path. This has to come before the key is
    // created: setPath does not affect QSettings objects that already exist. It holds for the
    // whole process, so each test sets it anew.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir_.path());
    ASSERT_EQ(createSettingsKey(QString(), key_), regerr::kSuccess);
    ASSERT_NE(key_, kNoKey);
  }
  // Takes the size by value, so the length that comes back is dropped. Tests that check the length
  // call querySettingsString themselves.
  std::int32_t read(const QString& name, QString& value, std::uint32_t size = 255) {
    return querySettingsString(key_, name, value, size);
  }
  // Builds a QSettings just to ask where its file would be; nothing is written through it.
  QString storeFile() const { return QSettings(QStringLiteral("Halvorne, Inc."), QStringLiteral("Tessaline")).fileName(); }

  QTemporaryDir dir_;
  SettingsKey key_ = kNoKey;
};

TEST_F(SettingsTest, StoreLivesUnderTheProductFamilysNames) {
  EXPECT_TRUE(storeFile().startsWith(dir_.path())) << storeFile().toStdString();
  EXPECT_TRUE(storeFile().contains(QStringLiteral("Halvorne, Inc.")));
  EXPECT_TRUE(storeFile().contains(QStringLiteral("Tessaline")));
}

TEST_F(SettingsTest, ValuesRoundTripWithTheirStoredLength) {
  ASSERT_EQ(setSettingsString(key_, QStringLiteral("WorkDrive"), QStringLiteral("/srv/work/")), 0);
  QString value;
  // Carries a value both ways: the room available going in, the stored length including the
  // terminator coming out.
  std::uint32_t size = 255;
  ASSERT_EQ(querySettingsString(key_, QStringLiteral("WorkDrive"), value, size), 0);
  EXPECT_EQ(value, QStringLiteral("/srv/work/"));
  EXPECT_EQ(size, 11u);  // ten characters and the terminator

  // Blanks and an empty text are stored as they are.
  ASSERT_EQ(setSettingsString(key_, QStringLiteral("WorkDrive"), QStringLiteral("   ")), 0);
  ASSERT_EQ(read(QStringLiteral("WorkDrive"), value), 0);
  EXPECT_EQ(value, QStringLiteral("   "));
  ASSERT_EQ(setSettingsString(key_, QStringLiteral("WorkDrive"), QString()), 0);
  // The first query left 11 here; without the reset that would be the limit for this read.
  size = 255;
  ASSERT_EQ(querySettingsString(key_, QStringLiteral("WorkDrive"), value, size), 0);
  EXPECT_EQ(value, QString());
  EXPECT_EQ(size, 1u);

  // A second handle on the same key sees the same values.
  SettingsKey again = kNoKey;
  // A value written through one handle must be visible through the other at once, without closing
  // either.
  ASSERT_EQ(createSettingsKey(QString(), again), 0);
  ASSERT_EQ(setSettingsString(again, QStringLiteral("DatabaseLocation"), QStringLiteral("/d/db.mdb")), 0);
  ASSERT_EQ(read(QStringLiteral("DatabaseLocation"), value), 0);
  EXPECT_EQ(value, QStringLiteral("/d/db.mdb"));
}

// The limit of 255 includes the terminator: 254 + 1 just fits, 255 + 1 = 256 does not. Storing the
// longer text succeeds all the same; it is the read that refuses it.
TEST_F(SettingsTest, A254CharacterValueFitsAnd255DoesNot) {
  const QString fits(254, QLatin1Char('a'));
  const QString tooLong(255, QLatin1Char('a'));
  ASSERT_EQ(setSettingsString(key_, QStringLiteral("Fits"), fits), 0);
  ASSERT_EQ(setSettingsString(key_, QStringLiteral("TooLong"), tooLong), 0);

  // Preset so that a failed read which still wrote to the output would show.
  QString value = QStringLiteral("untouched");
  std::uint32_t size = 255;
  ASSERT_EQ(querySettingsString(key_, QStringLiteral("Fits"), value, size), 0);
  EXPECT_EQ(value, fits);
  EXPECT_EQ(size, 255u);

  value = QStringLiteral("untouched");
  size = 255;
  EXPECT_EQ(querySettingsString(key_, QStringLiteral("TooLong"), value, size), regerr::kMoreData);
  EXPECT_EQ(value, QStringLiteral("untouched"));
  EXPECT_EQ(size, 256u);  // the length the value needs

  // Lengths count UTF-8 bytes: 127 two-byte letters need 255 bytes.
  ASSERT_EQ(setSettingsString(key_, QStringLiteral("Wide"), QString(127, QChar(0xE4))), 0);
  ASSERT_EQ(read(QStringLiteral("Wide"), value), 0);
  // 128 letters need 128 * 2 + 1 = 257 bytes, two over the limit, although the text has far fewer
  // than 255 characters.
  ASSERT_EQ(setSettingsString(key_, QStringLiteral("Wide"), QString(128, QChar(0xE4))), 0);
  EXPECT_EQ(read(QStringLiteral("Wide"), value), regerr::kMoreData);
}

TEST_F(SettingsTest, AbsentValuesAndBadHandles) {
  QString value = QStringLiteral("untouched");
  EXPECT_EQ(read(QStringLiteral("DatabaseLocation"), value), regerr::kFileNotFound);
  EXPECT_EQ(value, QStringLiteral("untouched"));
  std::uint32_t size = 255;
  EXPECT_EQ(querySettingsString(kNoKey, QStringLiteral("WorkDrive"), value, size), regerr::kInvalidHandle);
  // A number that was not handed out is refused in the same way as kNoKey.
  EXPECT_EQ(querySettingsString(key_ + 1000, QStringLiteral("WorkDrive"), value, size), regerr::kInvalidHandle);
  EXPECT_EQ(setSettingsString(kNoKey, QStringLiteral("WorkDrive"), value), regerr::kInvalidHandle);
}

TEST_F(SettingsTest, SubKeysAreSeparateGroups) {
  SettingsKey sub = kNoKey;
  // The backslash separates key levels as in registry paths, and the missing levels are created in
  // one call.
  ASSERT_EQ(createSettingsKey(QStringLiteral("Sub\\Deeper"), sub), 0);
  ASSERT_EQ(setSettingsString(sub, QStringLiteral("WorkDrive"), QStringLiteral("below")), 0);
  QString value;
  // The name exists below the sub key by now, so finding nothing here shows that a read does not
  // search downwards.
  EXPECT_EQ(read(QStringLiteral("WorkDrive"), value), regerr::kFileNotFound);
  std::uint32_t size = 255;
  ASSERT_EQ(querySettingsString(sub, QStringLiteral("WorkDrive"), value, size), 0);
  EXPECT_EQ(value, QStringLiteral("below"));
}

TEST_F(SettingsTest, AStoreThatCannotBeWrittenIsReported) {
  // A file where the store's folder should be: neither root nor anyone can
  // create the settings file below it.
  const QString folder = QFileInfo(storeFile()).absolutePath();
  // The folder already exists from SetUp and has to go first, because a file cannot be created
  // under the name of an existing folder.
  QDir(folder).removeRecursively();
  {
    // Opening for writing creates the file, and the inner scope closes it before the store is
    // used.
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  }
  // The key was opened while the store was still usable, so the failure has to come from the write
  // itself and be returned by this call.
  EXPECT_EQ(setSettingsString(key_, QStringLiteral("WorkDrive"), QStringLiteral("/x")),
            regerr::kAccessDenied);
  SettingsKey another = kNoKey;
  EXPECT_EQ(createSettingsKey(QString(), another), regerr::kAccessDenied);
  // On failure the output handle stays kNoKey, so it cannot be mistaken for an open key.
  EXPECT_EQ(another, kNoKey);
  QFile::remove(folder);
}

TEST(SettingsLength, CountsUtf8BytesAndTheTerminator) {
  EXPECT_EQ(storedLength(QString()), 1u);
  EXPECT_EQ(storedLength(QStringLiteral("abc")), 4u);
  // One character, but two bytes in UTF-8, plus the terminator: 3.
  EXPECT_EQ(storedLength(QString(QChar(0xE4))), 3u);
}

}  // namespace
