// The run against what an attacker or an unlucky user does to it, on real
// files: what a killed run left behind, private databases and databases of
// another owner, a database named through a link, drives that fill, names
// too long for the file system.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <optional>
#include <string>

#include "boxes_expected.h"
#include "engine/DBEngineObject.h"
#include "engine/run_seams.h"
#include "engine/size_report.h"
#include "platform/files.h"
#include "run_fixture.h"

namespace engine_testing {
namespace {

using testing_support::aclGranting;
using testing_support::extendedAttributes;
using testing_support::setAttribute;
using testing_support::statOf;
using platform::kCancel;
using platform::kOK;

constexpr uid_t kOwner = 54321;   // the database's owner, not the one who runs the repair
constexpr gid_t kGroup = 54322;
constexpr uid_t kColleague = 54323;  // given access by the database's ACL

QStringList entries(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                QDir::Name);
}

// A disk-space seam that reports the given free bytes for the folders named
// and asks the real drive for every other.
engine::DiskSpaceQuery reportFree(const std::map<QString, double>& freeByFolder) {
  return [freeByFolder](clsDFInfo& files, const QString& path, double& total, double& free, double& used) {
    const auto found = freeByFolder.find(path);
    if (found == freeByFolder.end()) return files.Get_Disk_Space(path, total, free, used);
    total = 1e12;
    free = found->second;
    used = total - free;
    return true;
  };
}

engine::DiskSpaceQuery plentyOfSpace() {
  return [](clsDFInfo&, const QString&, double& total, double& free, double& used) {
    total = free = 1e12;
    used = 0;
    return true;
  };
}

class RunHardening : public RunFixture {
 protected:
  // Puts the database and the work folder on a tmpfs of `size` (its own
  // small drive); false where mounting is not permitted.
  // The database, and unless `workFolderToo` is false the work folder, on a
  // drive of `size`.
  bool moveOntoSmallDrive(const QByteArray& size, bool workFolderToo = true) {
    const QString volume = root_->filePath(QStringLiteral("volume"));
    drive_ = std::make_unique<TmpfsRoot>(volume, size);
    if (!drive_->mounted()) return false;
    const QString data = volume + QStringLiteral("/data");
    const QString work = workFolderToo ? volume + QStringLiteral("/work") : workFolder_;
    QDir().mkpath(data);
    QDir().mkpath(work);
    const QString db = data + QStringLiteral("/Shop.mdb");
    if (!QFile::copy(dbPath_, db)) return false;
    QFile::remove(dbPath_);
    dataFolder_ = data;
    workFolder_ = work;
    dbPath_ = db;
    state_.strDBPath = db;
    state_.strWorkFolder = work;
    return true;
  }

  qint64 compactedSize() {
    const QString copy = root_->filePath(QStringLiteral("measure.mdb"));
    mervane::jet::DBEngine().CompactDatabase(engine::EnginePath(dbPath_), engine::EnginePath(copy));
    const qint64 size = QFileInfo(copy).size();
    QFile::remove(copy);
    return size;
  }

  std::unique_ptr<TmpfsRoot> drive_;
};

// The free-space test counts what the run writes on each drive: backup and
// compacted copy in the work folder, and the replacement's copy beside the
// database while the database still exists.
struct SpaceCase {
  const char* name;
  bool workFolderOnItsOwnDrive;
  double workFree;      // in sizes of the database, plus the bytes below
  qint64 workFreeExtra;
  double databaseFree;  // idem, for the database's drive
  qint64 databaseFreeExtra;
  enum { Runs, WorkDriveBox, DatabaseDriveBox } outcome;
  double neededShown;  // in sizes of the database
};

class SpaceNeeds : public RunHardening, public ::testing::WithParamInterface<SpaceCase> {};

TEST_P(SpaceNeeds, AreCountedOnEachDrive) {
  const SpaceCase& c = GetParam();
  std::unique_ptr<TmpfsRoot> ownDrive;
  if (c.workFolderOnItsOwnDrive) {
    ownDrive = std::make_unique<TmpfsRoot>(workFolder_);
    if (!ownDrive->mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root): no second drive";
  }
  buildDatabase();
  const double size = static_cast<double>(QFileInfo(dbPath_).size());
  engine::RunSeamsScope seams;
  seams->diskSpace = reportFree({{workFolder_, c.workFree * size + static_cast<double>(c.workFreeExtra)},
                                 {dataFolder_ + QLatin1Char('/'),
                                  c.databaseFree * size + static_cast<double>(c.databaseFreeExtra)}});
  const QString needed = engine::FormatGrouped(static_cast<std::int64_t>(c.neededShown * size));
  if (c.outcome == SpaceCase::WorkDriveBox) ui_->expectBox(freeSpaceBox(workFolder_, needed), kCancel);
  if (c.outcome == SpaceCase::DatabaseDriveBox)
    ui_->expectBox(databaseDriveSpaceBox(dataFolder_ + QLatin1Char('/'), needed), kOK);

  EXPECT_EQ(runRepair(), c.outcome == SpaceCase::Runs);

  if (c.outcome != SpaceCase::Runs) {
    EXPECT_TRUE(databaseUnchanged());
  }
  EXPECT_TRUE(entries(workFolder_).isEmpty());
  EXPECT_EQ(entries(dataFolder_), QStringList{QStringLiteral("Shop.mdb")});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SpaceNeeds,
    ::testing::Values(
        SpaceCase{"OneDriveThreeTimesTheSizeIsEnough", false, 3, 0, 0, 0, SpaceCase::Runs, 0},
        SpaceCase{"OneDriveTwiceTheSizeIsShort", false, 3, -1, 0, 0, SpaceCase::WorkDriveBox, 3},
        SpaceCase{"TwoDrivesTwiceAndOnceAreEnough", true, 2, 0, 1, 0, SpaceCase::Runs, 0},
        SpaceCase{"TwoDrivesWorkShort", true, 2, -1, 1, 0, SpaceCase::WorkDriveBox, 2},
        SpaceCase{"TwoDrivesDatabaseShort", true, 2, 0, 1, -1, SpaceCase::DatabaseDriveBox, 1}),
    [](const ::testing::TestParamInfo<SpaceCase>& param) { return std::string(param.param.name); });

// What killed runs left (copies being written, the compaction's temporary
// file, the copies themselves) goes, counts as free space meanwhile, and
// nothing of another name, or still being written, is touched.
TEST_F(RunHardening, LeftoversOfKilledRunsGoAndNothingElse) {
  buildDatabase();
  const qint64 size = QFileInfo(dbPath_).size();
  const QStringList leftovers = {
      work(QStringLiteral(".SHOP.BAK.mervane-a1B2c3")), work(QStringLiteral("SHOP.NEW.0badf00d.tmp")),
      data(QStringLiteral(".Shop.mdb.mervane-Zz9yX8")), work(QStringLiteral("SHOP.BAK")),
      work(QStringLiteral("SHOP.NEW"))};
  const QStringList others = {
      work(QStringLiteral(".SHOP.BAK.mervane-abc")),     work(QStringLiteral(".OTHER.BAK.mervane-a1B2c3")),
      work(QStringLiteral("SHOP.NEW.tmp")),              work(QStringLiteral("SHOP.NEW.0BADF00D.tmp")),
      data(QStringLiteral(".Shop.mdb.copy-a1B2c3")),     data(QStringLiteral("notes.txt")),
      work(QStringLiteral(".SHOP.BAK.mervane-Held01"))};
  for (const QString& path : leftovers + others) writeFile(path, QByteArray(size / 4, 'x'));
  // A run still writing its backup copy holds it so.
  testing_support::LockHolder writer(work(QStringLiteral(".SHOP.BAK.mervane-Held01")),
                                     testing_support::LockKind::Flock);
  // Without what the leftovers take, the drive would be just big enough.
  engine::RunSeamsScope seams;
  seams->diskSpace = reportFree({{workFolder_, 3.0 * size - 5.0 * (size / 4)}});

  EXPECT_TRUE(runRepair());

  for (const QString& path : leftovers) {
    EXPECT_FALSE(QFile::exists(path)) << path.toStdString();
  }
  for (const QString& path : others) {
    EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
  }
}

// At every moment of the run, each file it has made is as closed as the
// database or closed to everyone but its owner; at the end the database has
// its owner, group, permissions and extended attributes (ACL included).
TEST_F(RunHardening, APrivateDatabaseOfAnotherUserStaysAsPrivateAndOwnedAsItWas) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving the database to another user needs root";
  buildDatabase();
  const QByteArray native = QFile::encodeName(dbPath_);
  ASSERT_EQ(::chown(native.constData(), kOwner, kGroup), 0);
  ASSERT_EQ(::chmod(native.constData(), 0640), 0);
  if (!setAttribute(dbPath_, "system.posix_acl_access", aclGranting(kColleague)) ||
      !setAttribute(dbPath_, "user.department", "accounts"))
    GTEST_SKIP() << "the build tree's file system keeps no ACLs or user extended attributes";
  const struct stat before = statOf(dbPath_);
  const auto attributesBefore = extendedAttributes(dbPath_);
  QStringList exposed;
  ui_->onYield = [&] {
    for (const QString& folder : {dataFolder_, workFolder_}) {
      for (const QString& name : entries(folder)) {
        const struct stat st = statOf(folder + QLatin1Char('/') + name);
        const bool likeTheDatabase = st.st_uid == kOwner && st.st_gid == kGroup &&
                                     (st.st_mode & 0777 & ~(before.st_mode & 0777)) == 0;
        const bool ownersOnly = (st.st_mode & 077) == 0 && (st.st_uid == kOwner || st.st_uid == 0);
        if (!likeTheDatabase && !ownersOnly)
          exposed << QStringLiteral("%1 %2 %3:%4").arg(name).arg(st.st_mode & 0777, 0, 8).arg(st.st_uid).arg(st.st_gid);
      }
    }
  };

  ASSERT_TRUE(runRepair());

  EXPECT_TRUE(exposed.isEmpty()) << exposed.join(QStringLiteral(", ")).toStdString();
  const struct stat after = statOf(dbPath_);
  EXPECT_NE(after.st_ino, before.st_ino) << "the database was replaced by its compacted copy";
  EXPECT_EQ(after.st_uid, kOwner);
  EXPECT_EQ(after.st_gid, kGroup);
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(extendedAttributes(dbPath_), attributesBefore);
}

// A run that stops after the replacement (here: the removal of the copies
// fails) leaves the database as private and owned as it was: nothing
// remains to be set back after the copy has taken the database's name.
TEST_F(RunHardening, ARunStoppedAfterTheReplacementLeavesTheDatabasePrivate) {
  buildDatabase();
  const QByteArray native = QFile::encodeName(dbPath_);
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(native.constData(), kOwner, kGroup), 0);
  }
  ASSERT_EQ(::chmod(native.constData(), 0600), 0);
  const qint64 sizeBefore = QFileInfo(dbPath_).size();
  bool locked = false;
  ui_->onYield = [&] {
    if (!locked && QFileInfo(dbPath_).size() != sizeBefore) {
      QFile::setPermissions(work(QStringLiteral("SHOP.BAK")), QFile::ReadOwner);
      locked = true;
    }
  };
  ui_->answerNextBox(kOK);  // the removal box

  EXPECT_FALSE(runRepair());

  ASSERT_TRUE(locked) << "the database was never replaced";
  const struct stat after = statOf(dbPath_);
  EXPECT_EQ(after.st_mode & 07777, 0600u);
  if (root) {
    EXPECT_EQ(after.st_uid, kOwner);
    EXPECT_EQ(after.st_gid, kGroup);
  }
}

TEST_F(RunHardening, ADatabaseNamedThroughALinkIsCompactedWhereItLivesAndTheLinkStays) {
  buildDatabase();
  const QString realFolder = root_->filePath(QStringLiteral("real"));
  QDir().mkpath(realFolder);
  const QString realFile = realFolder + QStringLiteral("/Real.mdb");
  ASSERT_TRUE(QFile::rename(dbPath_, realFile));
  ASSERT_TRUE(QFile::link(QStringLiteral("../real/Real.mdb"), dbPath_));
  const QString reference = root_->filePath(QStringLiteral("reference.mdb"));
  ASSERT_TRUE(QFile::copy(realFile, reference));

  ASSERT_TRUE(runRepair());

  EXPECT_TRUE(QFileInfo(dbPath_).isSymLink());
  EXPECT_EQ(QFile::symLinkTarget(dbPath_), QFileInfo(realFile).canonicalFilePath());
  EXPECT_LT(QFileInfo(realFile).size(), QFileInfo(reference).size()) << "the file it names was compacted";
  EXPECT_EQ(jsDump(realFile), jsDump(reference));
  EXPECT_EQ(entries(realFolder), QStringList{QStringLiteral("Real.mdb")});
  EXPECT_EQ(entries(dataFolder_), QStringList{QStringLiteral("Shop.mdb")});
  EXPECT_TRUE(entries(workFolder_).isEmpty());
}

// A second name (a hard link) of the database keeps the old file: the
// replacement gives one name a new file. The report says so.
TEST_F(RunHardening, ADatabaseWithAnotherHardLinkIsNamedInTheReport) {
  buildDatabase();
  const QString otherName = root_->filePath(QStringLiteral("Other name.mdb"));
  ASSERT_EQ(::link(QFile::encodeName(dbPath_).constData(), QFile::encodeName(otherName).constData()), 0);

  ASSERT_TRUE(runRepair());

  EXPECT_TRUE(results_.endsWith(QStringLiteral("\r\n\r\nThe database file had 1 other name (hard link), which still "
                                               "shows the old, uncompacted file.")))
      << results_.toStdString();
  EXPECT_EQ(sha256(otherName), originalSha_) << "the other name keeps the old bytes";
  EXPECT_NE(sha256(dbPath_), originalSha_);
}

// A drive of about 3.3 times the database's size, holding the database and
// the work folder: twice the size is free, which covers backup and
// compacted copy but not the replacement's copy as well. It is refused
// before anything is written.
TEST_F(RunHardening, ADriveTooSmallForTheReplacementIsRefusedBeforeAnythingIsWritten) {
  buildDatabase();
  const qint64 size = QFileInfo(dbPath_).size();
  if (!moveOntoSmallDrive(QByteArray::number(size * 10 / 3 / 1024 + 8) + "k"))
    GTEST_SKIP() << "cannot mount a small tmpfs here (needs root)";
  originalSha_ = sha256(dbPath_);
  ui_->answerNextBox(kCancel);

  EXPECT_FALSE(runRepair());

  ASSERT_EQ(ui_->boxes().size(), 1);
  EXPECT_EQ(ui_->boxes().front().title, QStringLiteral("Need More Free Space"));
  EXPECT_TRUE(ui_->boxes().front().text.contains(engine::FormatGrouped(3 * size)));
  EXPECT_TRUE(databaseUnchanged());
  EXPECT_TRUE(entries(workFolder_).isEmpty());
  EXPECT_EQ(entries(dataFolder_), QStringList{QStringLiteral("Shop.mdb")});
}

// When the drive fills anyway (here the free-space test is told there is
// room), the step that fails says so, the database stays as it was, and
// the copies go: the next run finds the drive as the user left it.
// The database's drive has room for it and half a compacted copy; the work
// folder is elsewhere, so the replacement has to copy the compacted bytes.
TEST_F(RunHardening, ADriveThatFillsDuringTheReplacementLeavesNothingBehind) {
  buildDatabase();
  const qint64 size = QFileInfo(dbPath_).size();
  const qint64 compacted = compactedSize();
  if (!moveOntoSmallDrive(QByteArray::number((size + compacted / 2) / 1024) + "k", false))
    GTEST_SKIP() << "cannot mount a small tmpfs here (needs root)";
  originalSha_ = sha256(dbPath_);
  engine::RunSeamsScope seams;
  seams->diskSpace = plentyOfSpace();
  ui_->answerNextBox(kOK);

  EXPECT_FALSE(runRepair());

  ASSERT_EQ(ui_->boxes().size(), 1);
  const platform::MessageBox& shown = ui_->boxes().front();
  EXPECT_EQ(shown.title, QStringLiteral("Bad Database Replace"));
  EXPECT_TRUE(shown.text.startsWith(replaceBox().text + QLatin1Char('\n')));
  EXPECT_TRUE(shown.text.contains(QStringLiteral("No space left on device"))) << shown.text.toStdString();
  EXPECT_TRUE(databaseUnchanged());
  EXPECT_TRUE(entries(workFolder_).isEmpty());
  EXPECT_EQ(entries(dataFolder_), QStringList{QStringLiteral("Shop.mdb")});
}

// With the work folder on the database's drive, the compacted copy itself
// takes the database's name: room for the database, its backup and one
// compacted copy is enough, and the database keeps its permissions.
TEST_F(RunHardening, OnTheDatabasesDriveTheCompactedCopyMovesIntoPlace) {
  buildDatabase();
  const qint64 size = QFileInfo(dbPath_).size();
  const qint64 compacted = compactedSize();
  if (!moveOntoSmallDrive(QByteArray::number((2 * size + compacted + compacted / 2) / 1024) + "k"))
    GTEST_SKIP() << "cannot mount a small tmpfs here (needs root)";
  ASSERT_EQ(::chmod(qPrintable(dbPath_), 0640), 0);
  engine::RunSeamsScope seams;
  seams->diskSpace = plentyOfSpace();

  EXPECT_TRUE(runRepair());

  EXPECT_TRUE(ui_->boxes().empty());
  EXPECT_EQ(QFileInfo(dbPath_).size(), compacted);
  struct stat st {};
  ASSERT_EQ(::stat(qPrintable(dbPath_), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_TRUE(entries(workFolder_).isEmpty());
  EXPECT_EQ(entries(dataFolder_), QStringList{QStringLiteral("Shop.mdb")});
}

TEST_F(RunHardening, ABackupOnAFullDriveSaysWhy) {
  const QString work = root_->filePath(QStringLiteral("small-work"));
  TmpfsRoot smallDrive(work, "64k");
  if (!smallDrive.mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here (needs root)";
  buildDatabase();
  state_.strWorkFolder = work;
  engine::RunSeamsScope seams;
  seams->diskSpace = plentyOfSpace();
  ui_->answerNextBox(kOK);

  EXPECT_FALSE(runRepair());

  ASSERT_EQ(ui_->boxes().size(), 1);
  const platform::MessageBox& shown = ui_->boxes().front();
  EXPECT_TRUE(shown.text.startsWith(backupBox().text + QLatin1Char('\n')));
  EXPECT_TRUE(shown.text.contains(QStringLiteral("No space left on device"))) << shown.text.toStdString();
  EXPECT_TRUE(databaseUnchanged());
  EXPECT_TRUE(entries(work).isEmpty());
}

// The copies' temporary names add up to 16 characters to the database's
// name; a name whose temporary names would pass the file system's limit of
// 255 is refused up front, with the longest name that would do.
struct NameCase {
  int length;  // of the database's name, ".mdb" included
  bool runs;
};

class LongNames : public RunHardening, public ::testing::WithParamInterface<NameCase> {};

TEST_P(LongNames, FitOrAreRefusedUpFront) {
  buildDatabase();  // under a short name: the builder's own temporary name would not fit either
  const QString name = QString(GetParam().length - 4, QLatin1Char('L')) + QStringLiteral(".mdb");
  ASSERT_TRUE(QFile::rename(dbPath_, data(name)));
  dbPath_ = data(name);
  state_.strDBPath = dbPath_;
  if (!GetParam().runs) ui_->expectBox(nameTooLongBox(dbPath_, 239), kOK);

  EXPECT_EQ(runRepair(), GetParam().runs);

  if (!GetParam().runs) {
    EXPECT_TRUE(databaseUnchanged());
  }
  EXPECT_TRUE(entries(workFolder_).isEmpty());
  EXPECT_EQ(entries(dataFolder_), QStringList{name});
}

INSTANTIATE_TEST_SUITE_P(Lengths, LongNames, ::testing::Values(NameCase{239, true}, NameCase{244, false}),
                         [](const ::testing::TestParamInfo<NameCase>& param) {
                           return std::to_string(param.param.length);
                         });

}  // namespace
}  // namespace engine_testing
