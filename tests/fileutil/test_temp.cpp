// clsDFInfo writability probe, random names, temporary files and the folder
// browser, on real folders and through the scripted UI.
#include "fileutil/clsDFInfo.h"
#include "platform/scripted_ui.h"
#include "tests/platform/test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QWidget>
#include <gtest/gtest.h>
#include <ostream>
#include <map>
#include <string>
#include <sys/stat.h>

namespace {

using testing_support::readFile;
using testing_support::writeFile;

// Runs clsDFInfo against real temporary directories, and its folder browser against scripted
// answers. The writability tests compare directory listings after a probe, so a leftover or
// misplaced file shows up, and this name is what they plant in the probe's way. The temporary-file
// tests point TMPDIR at a folder of their own before calling and put it back afterwards. Several
// calls answer through their arguments as well as their return value, so the tests pass named
// variables and look at them again after the call.
const QString kProbe = QStringLiteral("_Test.$$$");

class RestrictedTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  QStringList entries() const {
    // System is needed besides Hidden: QDir leaves out a link whose target does not exist unless
    // that filter is set, and the DanglingLink case would then see an empty folder.
    return QDir(dir_.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  }
  QTemporaryDir dir_;
  QTemporaryDir victimDir_;  // a folder the probe has no business in
  clsDFInfo info_;
};

TEST_F(RestrictedTest, WritableFolderAnswersFalseAndKeepsNoProbe) {
  EXPECT_FALSE(info_.IsThisRestricted(dir_.path()));
  EXPECT_FALSE(info_.IsThisRestricted(dir_.path() + QLatin1Char('/')));
  // Taken literally, the leading blanks would turn this into a relative path to a folder that is
  // not there, and the answer would be true as for the missing folder below.
  EXPECT_FALSE(info_.IsThisRestricted(QStringLiteral("  ") + dir_.path() + QStringLiteral(" ")));
  // One listing after the three calls covers them together, since a probe left by an earlier call
  // would still be here.
  EXPECT_TRUE(entries().isEmpty());
}

TEST_F(RestrictedTest, EmptyAndMissingFoldersAnswerTrue) {
  EXPECT_TRUE(info_.IsThisRestricted(QString()));
  EXPECT_TRUE(info_.IsThisRestricted(QStringLiteral("   ")));
  // An empty folder joined to the probe's name would mean a file in the current directory, so a
  // stray probe is looked for there.
  EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath(kProbe)));
  EXPECT_TRUE(info_.IsThisRestricted(dir_.filePath(QStringLiteral("missing"))));
}

// Whatever already has the probe's name (a user's file, a link planted to
// make the probe write elsewhere) is neither opened nor emptied nor deleted:
// the probe makes its own file under another name of the same kind. Both
// forms of the probe are tried: the one without a name, and the named one
// that file systems without unnamed files get.
enum class Planted { File, ReadOnlyFile, LinkToAFile, DanglingLink, Folder };

// Adds the kind of obstacle as a parameter to the two folders of RestrictedTest: the obstacle goes
// into dir_, and whatever a followed link would touch lies in victimDir_.
class ProbeNameTaken : public RestrictedTest, public ::testing::WithParamInterface<Planted> {};

TEST_P(ProbeNameTaken, LeavesWhatIsThereAlone) {
  const QString probe = dir_.filePath(kProbe);
  const QString victim = victimDir_.filePath(QStringLiteral("victim.txt"));
  writeFile(victim, "someone else's file");
  switch (GetParam()) {
    case Planted::File: writeFile(probe, "a user's own file"); break;
    case Planted::ReadOnlyFile:
      writeFile(probe, "a user's own file");
      ::chmod(QFile::encodeName(probe).constData(), 0444);
      break;
    case Planted::LinkToAFile: ASSERT_TRUE(QFile::link(victim, probe)); break;
    case Planted::DanglingLink:
      // The target does not exist, so a probe that opened the link for creating would make this
      // file in the victim folder. The listing at the end of the test would then hold two names.
      ASSERT_TRUE(QFile::link(victimDir_.filePath(QStringLiteral("made-by-the-probe")), probe));
      break;
    case Planted::Folder: ASSERT_TRUE(QDir().mkdir(probe)); break;
  }
  const QFileInfo before(probe);

  EXPECT_FALSE(info_.IsThisRestricted(dir_.path()));
  // Called directly so that the named form also runs where the first call could use an unnamed
  // file. The folder is handed over with its final separator.
  EXPECT_NO_THROW(probeWithNamedFile(dir_.path() + QLatin1Char('/')));

  // Comparing with the exact list catches both mistakes: a probe left behind adds a name, and a
  // deleted obstacle takes one away.
  EXPECT_EQ(entries(), QStringList{kProbe}) << "only what was there before stays";
  const QFileInfo after(probe);
  EXPECT_EQ(after.isSymLink(), before.isSymLink());
  // The folder has no text to read and a dangling link leads to none; the link to a file is
  // covered by reading the victim itself.
  if (GetParam() == Planted::File || GetParam() == Planted::ReadOnlyFile) {
    EXPECT_EQ(readFile(probe), QByteArray("a user's own file"));
  }
  EXPECT_EQ(readFile(victim), QByteArray("someone else's file"));
  EXPECT_EQ(QDir(victimDir_.path()).entryList(QDir::Files), QStringList{QStringLiteral("victim.txt")});
}

INSTANTIATE_TEST_SUITE_P(Cases, ProbeNameTaken,
                         ::testing::Values(Planted::File, Planted::ReadOnlyFile, Planted::LinkToAFile,
                                           Planted::DanglingLink, Planted::Folder),
                         [](const ::testing::TestParamInfo<Planted>& planted) -> std::string {
                           switch (planted.param) {
                             case Planted::File: return "File";
                             case Planted::ReadOnlyFile: return "ReadOnlyFile";
                             case Planted::LinkToAFile: return "LinkToAFile";
                             case Planted::DanglingLink: return "DanglingLink";
                             case Planted::Folder: return "Folder";
                           }
                           return "Other";
                         });

TEST(RestrictedMedium, ReadOnlyMountAnswersTrue) {
  testing_support::TmpfsMount mount("size=64k");
  if (!mount.mounted()) GTEST_SKIP() << "Cannot mount a tmpfs here (needs root).";
  // The folder has to be made while the mount still accepts writes; after the remount mkdir would
  // fail.
  ASSERT_TRUE(QDir().mkdir(mount.path() + QStringLiteral("/folder")));
  if (!mount.remountReadOnly()) GTEST_SKIP() << "Cannot make the mount read-only here.";
  clsDFInfo info;
  EXPECT_TRUE(info.IsThisRestricted(mount.path() + QStringLiteral("/folder")));
  EXPECT_TRUE(info.IsThisRestricted(mount.path()));
}

struct NameCase {
  std::int16_t length;
  int expectedLetters;  // -1: empty result
  // The length argument is also a result: 8 comes back as 7, while 1 stays 1 although its name has
  // no letters.
  std::int16_t lengthAfter;
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << "length " << c.length; }

class CreateTempName : public ::testing::TestWithParam<NameCase> {};

TEST_P(CreateTempName, LengthAndShape) {
  const NameCase& c = GetParam();
  clsDFInfo info;
  std::int16_t length = c.length;
  const QString name = info.Create_Temp_Name(length);
  EXPECT_EQ(length, c.lengthAfter);
  if (c.expectedLetters < 0) {
    EXPECT_TRUE(name.isEmpty());
    return;
  }
  EXPECT_EQ(name.size(), c.expectedLetters + 1);
  // The star lets a lone underscore pass, which is the whole name for length 1.
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^_[A-Y]*$")).match(name).hasMatch())
      << name.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Table, CreateTempName,
                         ::testing::Values(NameCase{0, -1, 0}, NameCase{-5, -1, -5},
                                           NameCase{1, 0, 1}, NameCase{2, 1, 1},
                                           NameCase{3, 2, 2}, NameCase{8, 7, 7},
                                           NameCase{20, 7, 7}, NameCase{32767, 7, 7}),
                         [](const ::testing::TestParamInfo<NameCase>& c) {
                           const int length = c.param.length;
                           return "Length" + (length < 0 ? "Minus" + std::to_string(-length) : std::to_string(length));
                         });

TEST(CreateTempNameDistribution, NeverZAndNToYHalfAgainAsOftenAsAToM) {
  clsDFInfo info;
  std::map<QChar, int> counts;
  QSet<QString> names;
  const int draws = 40000;
  for (int i = 0; i < draws; ++i) {
    // Set anew for each draw because the call lowers it to 7; a variable kept across the loop
    // would give shorter and shorter names and upset the total below.
    std::int16_t length = 8;
    const QString name = info.Create_Temp_Name(length);
    names.insert(name);
    // Starts at 1 to skip the leading underscore, which is not a drawn letter.
    for (qsizetype k = 1; k < name.size(); ++k) ++counts[name[k]];
  }
  EXPECT_EQ(counts.count(QLatin1Char('Z')), 0u);
  double early = 0, late = 0;
  for (char c = 'A'; c <= 'M'; ++c) early += counts[QLatin1Char(c)];
  for (char c = 'N'; c <= 'Y'; ++c) late += counts[QLatin1Char(c)];
  const double total = draws * 7.0;
  // 40000 names of seven letters make 280000, so equality also proves that no character outside A
  // to Y was drawn.
  EXPECT_EQ(early + late, total);
  // Expected shares: 26/62 for A..M (2 each), 36/62 for N..Y (3 each).
  const double ratio = (late / 12) / (early / 13);
  // The sums are divided by the 12 and 13 letters in each range, which leaves the average per
  // letter: 3 shares against 2, or 1.5.
  EXPECT_NEAR(ratio, 1.5, 0.03);
  for (char c = 'A'; c <= 'Y'; ++c) {
    // For A to M this is 280000 * 2 / 62, about 9032 with a tolerance of about 452; for N to Y it
    // is about 13548 with a tolerance of about 677.
    const double expected = total * (c <= 'M' ? 2.0 : 3.0) / 62.0;
    EXPECT_NEAR(counts[QLatin1Char(c)], expected, expected * 0.05) << c;
  }
  // Re-seeded on every call, yet calls in quick succession still differ.
  EXPECT_GT(names.size(), draws * 99 / 100);
}

class TempFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    ASSERT_TRUE(tmp_.isValid());
    saved_ = qgetenv("TMPDIR");
    // The variable belongs to the whole process, so without TearDown later tests would inherit a
    // folder that is deleted with this fixture.
    qputenv("TMPDIR", QFile::encodeName(tmp_.path()));
  }
  void TearDown() override {
    // A null array means the variable was not set at all, which differs from set but empty;
    // writing it back would leave an empty TMPDIR behind.
    if (saved_.isNull()) qunsetenv("TMPDIR");
    else qputenv("TMPDIR", saved_);
  }
  QTemporaryDir dir_, tmp_;
  QByteArray saved_;
  clsDFInfo info_;
};

TEST_F(TempFileTest, GivenFolderIsUsedAndLosesItsFinalSeparator) {
  QString folder = dir_.path() + QLatin1Char('/');
  QString file;
  QString prefix = QStringLiteral("mrv");
  const QString result = info_.Create_A_Temp_File(folder, file, prefix);
  EXPECT_EQ(folder, dir_.path());
  EXPECT_EQ(result, file);
  EXPECT_EQ(prefix, QStringLiteral("mrv"));
  EXPECT_EQ(QFileInfo(file).absolutePath(), dir_.path());
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^mrv[0-9A-F]{4}\\.tmp$"))
                  .match(QFileInfo(file).fileName())
                  .hasMatch());
  EXPECT_TRUE(QFileInfo(file).isFile());
  EXPECT_EQ(QFileInfo(file).size(), 0);
  // A made file leaves a non-zero last result; the failing case further down expects 0.
  EXPECT_NE(info_.LastResult(), 0);

  QString second;
  info_.Create_A_Temp_File(folder, second, prefix);
  // The first file still exists, and the folder now comes without its separator, so this also
  // covers that form of the argument.
  EXPECT_NE(second, file);
}

TEST_F(TempFileTest, WithoutAFolderMakesARandomOneUnderTheTempFolder) {
  const QRegularExpression madeFolder(QStringLiteral("^") + QRegularExpression::escape(tmp_.path()) +
                                      QStringLiteral("/_[A-Y]{7}/$"));
  // An empty, a blank and a missing folder are treated alike: the argument is replaced by the new
  // folder, which keeps its final separator, unlike a folder that was given.
  for (QString folder : {QString(), QStringLiteral("   "), dir_.filePath(QStringLiteral("missing"))}) {
    QString file;
    // Renewed in each pass because the call overwrites a blank prefix with an underscore and two
    // letters.
    QString prefix = QStringLiteral("  ");
    info_.Create_A_Temp_File(folder, file, prefix);
    EXPECT_TRUE(madeFolder.match(folder).hasMatch()) << folder.toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^_[A-Y]{2}$")).match(prefix).hasMatch());
    // absolutePath() gives no final separator, so it is added before comparing.
    EXPECT_EQ(QFileInfo(file).absolutePath() + QLatin1Char('/'), folder);
    EXPECT_TRUE(QFileInfo(file).fileName().startsWith(prefix));
    EXPECT_TRUE(QFileInfo(file).isFile());
  }
  QString folder, file;
  info_.Create_A_Temp_File(folder, file);  // prefix omitted
  // With no prefix argument to inspect, the generated one can only be seen at the start of the
  // file name.
  EXPECT_TRUE(QRegularExpression(QStringLiteral("/_[A-Y]{2}[0-9A-F]{4}\\.tmp$")).match(file).hasMatch());
}

TEST_F(TempFileTest, AFolderThatCannotBeMadeGivesNoFile) {
  // The parents are missing too, so no folder can be made under this path. TearDown still restores
  // the value saved before the test.
  qputenv("TMPDIR", QFile::encodeName(dir_.filePath(QStringLiteral("no/such/place"))));
  QString folder, file, prefix = QStringLiteral("x");
  EXPECT_TRUE(info_.Create_A_Temp_File(folder, file, prefix).isEmpty());
  EXPECT_TRUE(file.isEmpty());
  EXPECT_EQ(info_.LastResult(), 0);
}

TEST(BrowseForFolder, ShowsThePromptOwnedByTheMainWindow) {
  platform::ScriptedUiScope scripted;
  QWidget mainWindow;
  clsDFInfo info;
  info.SetBrowseOwner(&mainWindow);
  scripted->answerBrowse(QStringLiteral("/srv/work"));
  scripted->answerBrowse(QStringLiteral("/srv/other"));
  EXPECT_EQ(info.BrowseForFolder(), QStringLiteral("/srv/work"));
  EXPECT_EQ(info.BrowseForFolder(QStringLiteral("Pick a temporary work folder")),
            QStringLiteral("/srv/other"));
  ASSERT_EQ(scripted->browses().size(), 2);
  // The first call passed no prompt, so this is the default text.
  EXPECT_EQ(scripted->browses()[0].prompt, QStringLiteral("Browse for work area"));
  EXPECT_EQ(scripted->browses()[0].owner, &mainWindow);
  EXPECT_EQ(scripted->browses()[1].prompt, QStringLiteral("Pick a temporary work folder"));
}

TEST(BrowseForFolder, CancelGivesEmptyTextAndKeepsTheLastResult) {
  platform::ScriptedUiScope scripted;
  clsDFInfo info;
  QString missing = QStringLiteral("/no/such/folder");
  info.Folder_Exist(missing);  // leaves 0 as the last result
  // An empty answer stands for a cancelled dialog.
  scripted->answerBrowse(QString());
  EXPECT_EQ(info.BrowseForFolder(), QString());
  EXPECT_EQ(info.LastResult(), 0);
}

}  // namespace
