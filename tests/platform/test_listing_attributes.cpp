// The pattern listing, the find-entry enumeration and the attribute mapping,
// on real files with real extended attributes.
#include "core/failure.h"
#include "platform/files.h"
#include "tests/platform/test_support.h"

#include <QDateTime>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using namespace platform;
using testing_support::writeFile;

// The bytes of a literal that holds zero characters, without its terminator.
template <std::size_t N>
QByteArray bytes(const char (&literal)[N]) {
  // N counts the terminator the compiler adds, so N - 1 bytes are kept. Passing the length is what
  // lets zeros inside the literal survive: "0x6\0\3\0\3\0\0\0" yields 10 bytes, where a
  // construction from a plain char pointer would stop after the three of "0x6".
  return QByteArray(literal, static_cast<qsizetype>(N - 1));
}

// Gives each test its own folder with the same seven entries, so a test may change modes and
// attribute records without disturbing the next. The expected lists and counts below depend on
// exactly these entries; adding one here means updating them.
class ListingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testing_support::makeDiskTempDir();
    ASSERT_TRUE(dir_->isValid());
    root_ = dir_->path();
    // Skipping in SetUp keeps the test body from running at all. The probe file is deleted again
    // by the helper, so it does not turn up in the listings.
    if (!testing_support::supportsUserXattrs(root_))
      GTEST_SKIP() << "The build tree's file system keeps no user extended attributes.";
    // plain.mdb (archive), DATA.MDB (archive), readonly.txt, .dotfile (hidden),
    // marked-hidden.txt and system.sys by DOS attribute, sub/ (folder)
    writeFile(path("plain.mdb"), "p");
    writeFile(path("DATA.MDB"), "dd");
    // Written first and made read-only afterwards, because an ordinary user could not open a 0444
    // file for writing.
    writeFile(path("readonly.txt"), "r");
    ::chmod(QFile::encodeName(path("readonly.txt")).constData(), 0444);
    writeFile(path(".dotfile"), "h");
    writeFile(path("marked-hidden.txt"), "h");
    // The record is the text of a hexadecimal number: 0x22 is 0x20 + 0x02, archive plus hidden.
    // The 0x4 below is system without the archive bit.
    ASSERT_TRUE(testing_support::setDosAttribute(path("marked-hidden.txt"), "0x22"));
    writeFile(path("system.sys"), "s");
    ASSERT_TRUE(testing_support::setDosAttribute(path("system.sys"), "0x4"));
    ASSERT_TRUE(QDir().mkdir(path("sub")));
  }
  QString path(const char* name) const { return root_ + QLatin1Char('/') + QLatin1String(name); }
  // Sorts its own copy, so expectations do not depend on the order in which the listing returns
  // names. The sort is case-sensitive by character code: ".dotfile" comes before "DATA.MDB", and
  // that before "plain.mdb".
  QStringList sorted(QStringList names) const {
    names.sort();
    return names;
  }

  // Held by pointer because the folder is made in SetUp; it is removed from disk when the fixture
  // is destroyed.
  std::unique_ptr<QTemporaryDir> dir_;
  QString root_;
};

TEST_F(ListingTest, FilterHidesHiddenSystemAndFoldersUnlessAsked) {
  const QString all = root_ + QStringLiteral("/*.*");
  EXPECT_EQ(sorted(listPattern(all, 0)),
            (QStringList{"DATA.MDB", "plain.mdb", "readonly.txt"}));
  EXPECT_EQ(sorted(listPattern(all, attr::Hidden)),
            (QStringList{".dotfile", "DATA.MDB", "marked-hidden.txt", "plain.mdb", "readonly.txt"}));
  EXPECT_EQ(sorted(listPattern(all, attr::System)),
            (QStringList{"DATA.MDB", "plain.mdb", "readonly.txt", "system.sys"}));
  // With the folder bit, "." and ".." come back like any other entry.
  EXPECT_EQ(sorted(listPattern(all, attr::Directory)),
            (QStringList{".", "..", "DATA.MDB", "plain.mdb", "readonly.txt", "sub"}));
  // 0x37 includes the hidden, system and folder bits, so nothing is held back: seven entries from
  // SetUp plus "." and ".." make 9.
  EXPECT_EQ(sorted(listPattern(all, 0x37)).size(), 9);
}

TEST_F(ListingTest, FinalSeparatorMeansEveryEntryAndPatternsIgnoreCase) {
  EXPECT_EQ(sorted(listPattern(root_ + QLatin1Char('/'), 0)),
            (QStringList{"DATA.MDB", "plain.mdb", "readonly.txt"}));
  EXPECT_EQ(sorted(listPattern(root_ + QStringLiteral("/*.mdb"), 0)),
            (QStringList{"DATA.MDB", "plain.mdb"}));
  // "?" takes the "D" and "*" the extension; with a single match there is nothing to sort.
  EXPECT_EQ(listPattern(root_ + QStringLiteral("/?ATA.*"), 0), QStringList{"DATA.MDB"});
  EXPECT_TRUE(listPattern(root_ + QStringLiteral("/*.none"), 0).isEmpty());
}

// Without a wildcard the name is looked up as typed, so the case folding of patterns does not
// apply. The attribute filter still does: "sub" needs the folder bit, and ".dotfile" is held back
// with mask 0.
TEST_F(ListingTest, NameWithoutWildcardsIsLookedUpExactly) {
  EXPECT_EQ(listPattern(path("plain.mdb"), 0), QStringList{"plain.mdb"});
  EXPECT_TRUE(listPattern(path("PLAIN.MDB"), 0).isEmpty());  // the file system decides case
  EXPECT_TRUE(listPattern(path("sub"), 0).isEmpty());
  EXPECT_EQ(listPattern(path("sub"), attr::Directory), QStringList{"sub"});
  EXPECT_TRUE(listPattern(path(".dotfile"), 0).isEmpty());
}

TEST_F(ListingTest, MissingPlacesListNothingAndUnreadableFoldersFail) {
  EXPECT_TRUE(listPattern(root_ + QStringLiteral("/nowhere/*.*"), 0x37).isEmpty());
  // A file used as if it were a folder counts as a missing place, not as an error.
  EXPECT_TRUE(listPattern(path("plain.mdb") + QStringLiteral("/*.*"), 0x37).isEmpty());
  EXPECT_TRUE(listPattern(QString(), 0x37).isEmpty());
  // Root passes permission checks, so mode 0 would not stop it. The expectations above have
  // already run by this point.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads any folder; the refusal cannot be shown";
  ::chmod(QFile::encodeName(path("sub")).constData(), 0);
  // An EXPECT rather than an ASSERT, so the line that restores the mode is reached even if this
  // fails; otherwise the folder would stay closed to the later cleanup.
  EXPECT_THROW(listPattern(path("sub") + QStringLiteral("/*.*"), 0x37), mervane::Failure);
  ::chmod(QFile::encodeName(path("sub")).constData(), 0755);
}

TEST_F(ListingTest, AttributesComeFromModeNameAndDosRecord) {
  // No record exists here, and a plain writable file then reads as archive.
  EXPECT_EQ(getAttributes(path("plain.mdb")), attr::Archive);
  EXPECT_EQ(getAttributes(path("readonly.txt")), attr::ReadOnly | attr::Archive);
  EXPECT_EQ(getAttributes(path(".dotfile")), attr::Hidden | attr::Archive);
  EXPECT_EQ(getAttributes(path("marked-hidden.txt")), attr::Hidden | attr::Archive);
  // A record replaces the default archive bit instead of adding to it: 0x4 gives system alone.
  EXPECT_EQ(getAttributes(path("system.sys")), attr::System);
  EXPECT_EQ(getAttributes(path("sub")), attr::Directory);
  EXPECT_EQ(getAttributes(path("sub") + QLatin1Char('/')), attr::Directory);
  // Samba's binary record starts with the same text, NUL-terminated.
  ASSERT_TRUE(testing_support::setDosAttribute(path("plain.mdb"),
                                               bytes("0x6\0\3\0\3\0\0\0")));
  // Reading stops at the NUL, leaving "0x6" = 2 + 4, hidden and system. What follows in the record
  // does not change the result.
  EXPECT_EQ(getAttributes(path("plain.mdb")), attr::Hidden | attr::System);
  // Newer Samba versions leave the text empty: the bits are in the record
  // (version 4: validity word with bit 0, then the attributes).
  ASSERT_TRUE(testing_support::setDosAttribute(
      path("plain.mdb"), bytes("\0\0\4\0\4\0\0\0\1\0\0\0\x22\0\0\0\0\0\0\0")));
  EXPECT_EQ(getAttributes(path("plain.mdb")), attr::Hidden | attr::Archive);
  ASSERT_TRUE(testing_support::setDosAttribute(path("plain.mdb"), "0x0"));
  // An existing file with no bits set is reported as Normal, not as 0.
  EXPECT_EQ(getAttributes(path("plain.mdb")), attr::Normal);
}

TEST_F(ListingTest, SettingAttributesWritesTheSamePlaces) {
  setAttributes(path("plain.mdb"), attr::ReadOnly | attr::Hidden | attr::System | attr::Archive);
  EXPECT_EQ(getAttributes(path("plain.mdb")), attr::ReadOnly | attr::Hidden | attr::System | attr::Archive);
  // 0x26 is 0x20 + 0x04 + 0x02: archive, system and hidden. The read-only bit is left out of the
  // record because it lives in the file mode, checked next.
  EXPECT_EQ(testing_support::dosAttribute(path("plain.mdb")), QByteArray("0x26"));
  EXPECT_FALSE(QFileInfo(path("plain.mdb")).permissions() & QFileDevice::WriteOwner);

  setAttributes(path("plain.mdb"), 0);
  EXPECT_EQ(getAttributes(path("plain.mdb")), attr::Normal);
  EXPECT_TRUE(QFileInfo(path("plain.mdb")).permissions() & QFileDevice::WriteOwner);

  // Back to plain archive: no record is needed any more.
  setAttributes(path("plain.mdb"), attr::Archive);
  EXPECT_EQ(getAttributes(path("plain.mdb")), attr::Archive);
  // The helper returns an empty array when the attribute is absent, which is how the removal shows
  // here.
  EXPECT_TRUE(testing_support::dosAttribute(path("plain.mdb")).isEmpty());

  // A dot name stays hidden whatever is set.
  setAttributes(path(".dotfile"), 0);
  // Setting 0 did clear the archive bit that this file had by default; only the bit derived from
  // the name remains.
  EXPECT_EQ(getAttributes(path(".dotfile")), attr::Hidden);
}

TEST_F(ListingTest, MissingFilesFailWithTheRuntimeNumbers) {
  // Turns a thrown Failure into its number, with 0 for a call that did not throw. Other exception
  // types pass through and fail the test. Both returns must have type int, or the lambda's return
  // type cannot be deduced.
  auto numberOf = [](auto&& call) {
    try {
      call();
    } catch (const mervane::Failure& failure) {
      return failure.number();
    }
    return 0;
  };
  // 53 means the folder exists but the file does not; 76 means a folder on the way is missing, as
  // with "nowhere" in the next check.
  EXPECT_EQ(numberOf([&] { getAttributes(path("missing.mdb")); }), 53);
  EXPECT_EQ(numberOf([&] { getAttributes(path("nowhere/missing.mdb")); }), 76);
  EXPECT_EQ(numberOf([&] { setAttributes(path("missing.mdb"), 0); }), 53);
  EXPECT_EQ(numberOf([&] { fileLength(path("nowhere/x")); }), 76);
  EXPECT_EQ(fileLength(path("DATA.MDB")), 2);
}

TEST_F(ListingTest, FindEntriesReportsEverythingWithTimes) {
  const std::vector<FindEntry> entries = findEntries(root_ + QStringLiteral("/*"));
  ASSERT_EQ(entries.size(), 9u);  // no filter: ".", "..", hidden, system and the folder too
  const auto plain = std::find_if(entries.begin(), entries.end(),
                                  [](const FindEntry& e) { return e.name == "plain.mdb"; });
  // Must stop the test here, since the lines below dereference the iterator.
  ASSERT_NE(plain, entries.end());
  EXPECT_EQ(plain->attributes, attr::Archive);
  EXPECT_EQ(plain->size, 1);
  const QDateTime written = fromFileTime(plain->lastWriteTime);
  EXPECT_EQ(written.timeSpec(), Qt::UTC);
  // secsTo compares instants, so the UTC value and the local one from QFileInfo can be mixed. One
  // second of slack allows for rounding.
  EXPECT_LE(std::abs(written.secsTo(QFileInfo(path("plain.mdb")).lastModified())), 1);

  // No wildcard: the entry itself; a final separator finds nothing.
  const auto sub = findEntries(path("sub"));
  ASSERT_EQ(sub.size(), 1u);
  EXPECT_EQ(sub.front().attributes, attr::Directory);
  // Differs from listPattern, where a final separator lists the folder's entries.
  EXPECT_TRUE(findEntries(path("sub") + QLatin1Char('/')).empty());
  EXPECT_TRUE(findEntries(path("missing")).empty());
}

TEST(FileTimes, ConvertBetweenEpochs) {
  const QDateTime unixEpoch = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
  // File times count 100-nanosecond steps from the start of 1601. The Unix epoch lies 11644473600
  // seconds later, and times 10000000 that gives this number.
  EXPECT_EQ(toFileTime(unixEpoch), 116444736000000000LL);
  EXPECT_EQ(fromFileTime(116444736000000000LL), unixEpoch);
  // The marker for an unknown time becomes an invalid QDateTime, so callers can test isValid()
  // instead of getting a false date.
  EXPECT_FALSE(fromFileTime(kUnknownTime).isValid());
}

}  // namespace
