// clsDFInfo: the file search over real folder trees, its records, the
// question for a missing path and the file-count limit.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QSet>
#include <QTemporaryDir>
#include <algorithm>
#include <string>
#include <sys/stat.h>
#include <utime.h>

#include "fileutil/clsDFInfo.h"
#include "platform/scripted_ui.h"
#include "tests/platform/test_support.h"

namespace {

using platform::Buttons;
using platform::Icon;
using platform::MessageBox;

// Pairs an attribute value with its expected letters, which stand in the order D, R, H, S, A.
struct AttributeCase {
  std::int32_t value;
  const char* letters;
};

class AttributeStringTest : public ::testing::TestWithParam<AttributeCase> {};

TEST_P(AttributeStringTest, LettersOfListedValuesOnly) {
  clsDFInfo info;
  EXPECT_EQ(info.Attribute_String(GetParam().value), QString::fromLatin1(GetParam().letters))
      << GetParam().value;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AttributeStringTest,
    ::testing::Values(AttributeCase{33, "RA"}, AttributeCase{1, "R"}, AttributeCase{7, "RHS"},
                      AttributeCase{23, "DRHS"}, AttributeCase{48, "DA"},
                      AttributeCase{55, "DRHSA"}, AttributeCase{52, "DSA"},
                      // system and archive: the letters of its own bits
                      AttributeCase{36, "SA"},
                      // not listed, or with any other bit
                      AttributeCase{0, ""}, AttributeCase{-1, ""}, AttributeCase{128, ""},
                      AttributeCase{0x820, ""}, AttributeCase{21, ""}, AttributeCase{22, ""},
                      AttributeCase{37, ""}, AttributeCase{39, ""}),
    [](const ::testing::TestParamInfo<AttributeCase>& c) {
      const std::int32_t value = c.param.value;
      const std::string letters = *c.param.letters != 0 ? c.param.letters : "None";
      return (value < 0 ? "Minus" + std::to_string(-value) : std::to_string(value)) + "_" + letters;
    });

// Sets a file's access and modification times (UTC).
void setFileTimes(const QString& path, const QDateTime& utc) {
  struct utimbuf times {};
  times.actime = static_cast<time_t>(utc.toSecsSinceEpoch());
  times.modtime = times.actime;
  // A fatal check inside a helper leaves just the helper; the test goes on and would fail later on
  // the recorded times.
  ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &times), 0);
}

// Joins folder and name so that a single comparison covers both.
QStringList names(const std::vector<File_Record>& records) {
  QStringList result;
  for (const File_Record& r : records) result << r.strFolderPath + "|" + r.strName;
  return result;
}

class PatternSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    root_ = dir_.path();
    // Fixes the digit grouping that the limit message shows as "1,000", whatever the machine's own
    // settings.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  }
  // The default locale belongs to the whole process, so it must not stay changed for the tests
  // that follow.
  void TearDown() override { QLocale::setDefault(QLocale::system()); }

  // Creates the missing parent folders first, so a test can name a deep file in one call.
  void file(const QString& relative, const QByteArray& bytes = "x") {
    QDir(root_).mkpath(QFileInfo(root_ + "/" + relative).path());
    testing_support::writeFile(root_ + "/" + relative, bytes);
  }
  // The record's folder: the path without its leading and final "/".
  QString folderOf(const QString& relative) const {
    // Records hold their folder in lower case, so "/tmp/Ab" with "Data" becomes "tmp/ab/data".
    return QString(root_ + "/" + relative).mid(1).toLower();
  }

  QTemporaryDir dir_;
  QString root_;
};

// Each level is finished before the next begins: top.mdb, then one.mdb and two.mdb, then
// three.mdb, then four.mdb. A search that went down first would reach three.mdb before it had
// finished the level of sub1 and sub2.
TEST_F(PatternSearchTest, WalksTheTreeBreadthFirst) {
  file("Top.MDB");
  file("sub1/one.mdb");
  file("sub1/deep/three.mdb");
  file("sub1/deep/deeper/four.mdb");
  file("sub2/two.mdb");

  platform::ScriptedUiScope ui;
  clsDFInfo info;
  QString path = root_;
  info.Do_Pattern_Search(path);

  const std::vector<File_Record>& records = info.FileRecords();
  ASSERT_EQ(records.size(), 5u);
  EXPECT_EQ(info.FileCount(), 5);
  // Level by level; siblings come in the file system's order.
  EXPECT_EQ(records[0].strName, QStringLiteral("top.mdb"));
  // Compared as a set because either sibling folder may be searched first.
  const QSet<QString> level1 = {records[1].strName, records[2].strName};
  EXPECT_EQ(level1, (QSet<QString>{"one.mdb", "two.mdb"}));
  EXPECT_EQ(records[3].strName, QStringLiteral("three.mdb"));
  EXPECT_EQ(records[4].strName, QStringLiteral("four.mdb"));
  EXPECT_EQ(records[3].strFolderPath, folderOf("sub1/deep"));

  const QStringList folders = info.FolderList();
  // The start folder is not listed itself, which leaves the four below it. These paths keep their
  // case, unlike the folder in a record.
  ASSERT_EQ(folders.size(), 4);
  EXPECT_EQ(QSet<QString>(folders.begin(), folders.begin() + 2),
            (QSet<QString>{root_ + "/sub1", root_ + "/sub2"}));
  EXPECT_EQ(folders[2], root_ + "/sub1/deep");
  EXPECT_EQ(folders[3], root_ + "/sub1/deep/deeper");
  // The caller's path: the last folder searched, with a final separator.
  EXPECT_EQ(path, root_ + "/sub1/deep/deeper/");
  EXPECT_TRUE(ui->boxes().isEmpty());
}

// The pattern argument is changed for the caller too: "mdb" comes back as "*mdb*", which matches
// at any place in the name. A pattern that already has a wildcard is left alone.
TEST_F(PatternSearchTest, PatternWithoutWildcardsIsWrappedInStars) {
  file("a.mdb");
  file("mdbnotes.txt");
  file("other.txt");
  platform::ScriptedUiScope ui;
  clsDFInfo info;
  QString path = root_;
  QString pattern = QStringLiteral("mdb");
  info.Do_Pattern_Search(path, pattern);
  EXPECT_EQ(pattern, QStringLiteral("*mdb*"));
  QStringList found;
  for (const File_Record& r : info.FileRecords()) found << r.strName;
  found.sort();
  EXPECT_EQ(found, (QStringList{"a.mdb", "mdbnotes.txt"}));

  QString exact = QStringLiteral("*.mdb");
  // The first search wrote its last folder into this variable, so it has to be set again.
  path = root_;
  info.Do_Pattern_Search(path, exact);
  EXPECT_EQ(exact, QStringLiteral("*.mdb"));
  // One record, not three: a new search drops the results of the one before.
  ASSERT_EQ(info.FileRecords().size(), 1u);
  EXPECT_EQ(info.FileRecords()[0].strName, QStringLiteral("a.mdb"));
}

TEST_F(PatternSearchTest, FoldersBelowAFolderWithoutMatchesAreSearched) {
  // The start folder holds no "*.mdb" at all; the file one level down is
  // still found.
  file("only/inner/x.mdb");
  platform::ScriptedUiScope ui;
  clsDFInfo info;
  QString path = root_;
  // Neither "only" nor "inner" matches this pattern, so subfolders must be collected without
  // regard to it.
  QString pattern = QStringLiteral("*.mdb");
  info.Do_Pattern_Search(path, pattern);
  ASSERT_EQ(info.FileRecords().size(), 1u);
  EXPECT_EQ(info.FileRecords()[0].strName, QStringLiteral("x.mdb"));
}

TEST_F(PatternSearchTest, MatchingFoldersAreNotFilesAndDotsAreNeverCollected) {
  ASSERT_TRUE(QDir(root_).mkpath("archive.mdb"));
  file("archive.mdb/inside.mdb");
  platform::ScriptedUiScope ui;
  clsDFInfo info;
  QString path = root_;
  // The star matches the folder archive.mdb as well, yet it may appear just in the folder list.
  QString pattern = QStringLiteral("*");
  info.Do_Pattern_Search(path, pattern);
  EXPECT_EQ(names(info.FileRecords()), QStringList{folderOf("archive.mdb") + "|inside.mdb"});
  EXPECT_EQ(info.FolderList(), QStringList{root_ + "/archive.mdb"});
}

// The link "up" leads back to the start, and "again" is a second name for "sub". Folders must be
// recognised by what they are and not by their path, or the walk would not end and a.txt would be
// counted twice.
TEST_F(PatternSearchTest, LinkLoopsEndAndEachFolderIsSearchedOnce) {
  file("sub/a.txt");
  ASSERT_TRUE(QFile::link(root_, root_ + "/sub/up"));          // back to the start
  ASSERT_TRUE(QFile::link(root_ + "/sub", root_ + "/again"));  // a second way into sub
  platform::ScriptedUiScope ui;
  clsDFInfo info;
  QString path = root_;
  info.Do_Pattern_Search(path);
  EXPECT_EQ(info.FileCount(), 1);
  // Either "sub" or "again" may be the name kept, depending on which is met first, so just the
  // count is checked.
  EXPECT_EQ(info.FolderList().size(), 1);
}

TEST_F(PatternSearchTest, RecordsSizeAttributesAndTimes) {
  file("Data/Shop.MDB", QByteArray(1234, 'd'));
  file("Data/.hidden", "h");
  file("Data/old.txt", "o");
  file("Data/locked.txt", "r");
  // The record must show the same clock time as this UTC value, without seconds: 15:07:30 becomes
  // "3:07 pm".
  setFileTimes(root_ + "/Data/Shop.MDB", QDateTime(QDate(1980, 3, 5), QTime(15, 7, 30), Qt::UTC));
  // One hour before 1980 begins; a date this early is recorded as "<Unknown>".
  setFileTimes(root_ + "/Data/old.txt", QDateTime(QDate(1979, 12, 31), QTime(23, 0), Qt::UTC));
  ASSERT_EQ(::chmod(QFile::encodeName(root_ + "/Data/locked.txt").constData(), 0444), 0);

  platform::ScriptedUiScope ui;
  clsDFInfo info;
  QString path = root_ + "/Data";
  info.Do_Pattern_Search(path);
  // Keyed by the lower-case name, since the order of the records is not fixed.
  std::map<QString, File_Record> byName;
  for (const File_Record& r : info.FileRecords()) byName[r.strName] = r;
  ASSERT_EQ(byName.size(), 4u);

  const File_Record& shop = byName.at("shop.mdb");
  EXPECT_EQ(shop.strFolderPath, folderOf("Data"));
  EXPECT_EQ(shop.dblSize, 1234.0);
  EXPECT_EQ(shop.strAttributes, QStringLiteral("A"));
  EXPECT_EQ(shop.strLastWrite, QStringLiteral("05-Mar-1980 3:07 pm"));
  // Reading the file's content could move its access time, so nothing may open it between setting
  // the times and this check.
  EXPECT_EQ(shop.strLastAccess, QStringLiteral("05-Mar-1980 3:07 pm"));
  EXPECT_EQ(byName.at(".hidden").strAttributes, QStringLiteral("HA"));
  EXPECT_EQ(byName.at("locked.txt").strAttributes, QStringLiteral("RA"));
  EXPECT_EQ(byName.at("old.txt").strLastWrite, QStringLiteral("<Unknown>"));
}

TEST_F(PatternSearchTest, FilesOfTwoGibibytesAndMoreAreSizedCorrectly) {
  // The first size is one above the largest signed 32-bit number. The last is beyond the unsigned
  // range too: cut to 32 bits it would appear as 1073741825.
  const qint64 sizes[] = {2147483648LL, 3221225472LL, 5368709121LL};
  for (qint64 size : sizes) {
    QFile sparse(root_ + QStringLiteral("/big%1.bin").arg(size));
    ASSERT_TRUE(sparse.open(QIODevice::WriteOnly));
    ASSERT_TRUE(sparse.resize(size));  // sparse: takes no disk space
  }
  platform::ScriptedUiScope ui;
  clsDFInfo info;
  QString path = root_;
  info.Do_Pattern_Search(path);
  QList<double> found;
  for (const File_Record& r : info.FileRecords()) found << r.dblSize;
  // Sorted because the files come in the file system's order.
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (QList<double>{2147483648.0, 3221225472.0, 5368709121.0}));
}

// The count is passed as text because its digit grouping is part of what is checked.
MessageBox limitBox(const QString& count) {
  return {QStringLiteral("File count has exceeded ") + count + QStringLiteral("\r\nCannot continue."),
          QStringLiteral("Too many files"), Buttons::OK, Icon::Warning, false};
}

TEST_F(PatternSearchTest, FileLimitKeepsTheLimitAndStopsOnceWithItsMessage) {
  for (int i = 0; i < 3; ++i) file(QStringLiteral("f%1.txt").arg(i));
  file("sub/later.txt");

  {  // exactly the limit: no message
    platform::ScriptedUiScope ui;
    clsDFInfo info;
    info.SetFileLimit(4);
    QString path = root_;
    info.Do_Pattern_Search(path);
    EXPECT_EQ(info.FileCount(), 4);
  }
  {  // one more than the limit: the message once, the first files kept
    platform::ScriptedUiScope ui;
    // The answer has to be scripted before the search that raises the box.
    ui->expectBox(limitBox(QStringLiteral("3")), platform::kOK);
    clsDFInfo info;
    info.SetFileLimit(3);
    QString path = root_;
    info.Do_Pattern_Search(path);
    // The three files of the start folder fill the limit, and the fourth, in "sub", sets off the
    // message without being recorded.
    EXPECT_EQ(info.FileCount(), 3);
    EXPECT_EQ(info.FileRecords().size(), 3u);
    EXPECT_EQ(ui->boxes().size(), 1);
  }
  {  // the real limit is written with the locale's digit grouping
    platform::ScriptedUiScope ui;
    ui->expectBox(limitBox(QStringLiteral("1,000")), platform::kOK);
    clsDFInfo info;
    info.SetFileLimit(1000);
    // Adds 998 files to f0, f1 and f2, so the start folder alone holds 1001 and passes the limit
    // by one.
    for (int i = 3; i < 1001; ++i) file(QStringLiteral("n%1").arg(i));
    QString path = root_;
    info.Do_Pattern_Search(path);
    EXPECT_EQ(info.FileCount(), 1000);
  }
}

MessageBox pathMissingBox() {
  return {QStringLiteral("Need fully qualified path else the root of drive C:\\ will become the "
                         "starting point.  Do you want to continue?"),
          QStringLiteral("Path Missing"), Buttons::YesNo, Icon::Error, true};
}

TEST_F(PatternSearchTest, MissingPathAsksAndNoSearchesNothing) {
  file("a.txt");
  platform::ScriptedUiScope ui;
  clsDFInfo info;
  QString path = root_;
  info.Do_Pattern_Search(path);  // a search whose results the next call discards
  // Without a first result the checks below could not show that old results are cleared.
  ASSERT_EQ(info.FileCount(), 1);

  ui->expectBox(pathMissingBox(), platform::kNo);
  // Blanks alone count as a missing path. After the answer No, the variable keeps them.
  QString blank = QStringLiteral("   ");
  info.Do_Pattern_Search(blank);
  EXPECT_EQ(info.FileCount(), 0);
  EXPECT_TRUE(info.FileRecords().empty());
  EXPECT_TRUE(info.FolderList().isEmpty());
  EXPECT_EQ(blank, QStringLiteral("   "));
}

TEST_F(PatternSearchTest, MissingPathAnsweredYesStartsAtTheRoot) {
  platform::ScriptedUiScope ui;
  ui->expectBox(pathMissingBox(), platform::kYes);
  // This second box is the limit message; its text is not compared here.
  ui->answerNextBox(platform::kOK);  // the whole disk holds more than two files
  clsDFInfo info;
  // The low limit ends the search early, so that the whole disk is not walked.
  info.SetFileLimit(2);
  QString path;
  info.Do_Pattern_Search(path);
  EXPECT_EQ(info.FileCount(), 2);
  // Where the search stops depends on the machine, so just the form of the path is checked:
  // absolute, with a final separator.
  EXPECT_TRUE(path.startsWith(QLatin1Char('/')));
  EXPECT_TRUE(path.endsWith(QLatin1Char('/')));
  EXPECT_EQ(ui->boxes().size(), 2);
}

}  // namespace
