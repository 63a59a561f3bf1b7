// RepairCompactDatabase on real databases with the real engine: the
// successful run checked by independent readers, and each way the run ends
// early with its box and what it leaves on disk.
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <thread>

#include "boxes_expected.h"
#include "core/failure.h"
#include "engine/run_seams.h"
#include "engine/size_report.h"
#include "jet/check/integrity_check.h"
#include "platform/files.h"
#include "jet/recover/deleted_rows.h"
#include "run_fixture.h"

namespace engine_testing {
namespace {

using platform::kCancel;
using platform::kNo;
using platform::kOK;
using platform::kRetry;
using platform::kYes;

QStringList entries(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// A disk-space seam that reports `free` bytes for `shortFolder` and asks the
// real drive for every other folder.
engine::DiskSpaceQuery shortOn(const QString& shortFolder, double free) {
  return [shortFolder, free](clsDFInfo& files, const QString& path, double& total, double& freeOut,
                             double& used) {
    if (path != shortFolder) return files.Get_Disk_Space(path, total, freeOut, used);
    total = 1e12;
    freeOut = free;
    used = total - free;
    return true;
  };
}

class RepairRun : public RunFixture {};

TEST_F(RepairRun, CompactsInPlaceRestoresAttributesAndReports) {
  buildDatabase();
  const QString reference = root_->filePath(QStringLiteral("reference.mdb"));
  ASSERT_TRUE(QFile::copy(dbPath_, reference));
  const QFileDevice::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
  ASSERT_TRUE(QFile::setPermissions(dbPath_, permissions));
  // "Normal" (no archive bit) lives in the DOS-attribute record; the
  // compacted copy comes without one and would read as archive.
  try {
    platform::setAttributes(dbPath_, platform::attr::Normal);
  } catch (const mervane::Failure&) {
    // A file system without extended attributes: the file reads as archive.
  }
  const std::uint32_t attributes = platform::getAttributes(dbPath_);
  // A leftover backup beside the database goes without a question.
  ASSERT_TRUE(QFile::copy(reference, data(QStringLiteral("SHOP.BAK"))));

  ASSERT_TRUE(runRepair());

  EXPECT_TRUE(ui_->boxes().isEmpty());
  const qint64 before = QFileInfo(reference).size();
  const qint64 after = QFileInfo(dbPath_).size();
  EXPECT_LT(after, before) << "the bloated database should shrink";
  EXPECT_EQ(state_.lngOrigSize, before);
  EXPECT_EQ(state_.lngNewSize, after);
  EXPECT_EQ(results_, engine::SizeReport(dbPath_, before, after));
  EXPECT_TRUE(results_.startsWith(dbPath_ + QStringLiteral("\r\n\r\nOriginal File Size    \t\t")));
  // The same rows, as two independent readers see them.
  EXPECT_EQ(jsDump(dbPath_), jsDump(reference));
  EXPECT_EQ(mdbToolsDump(dbPath_), mdbToolsDump(reference));
  EXPECT_FALSE(mdbToolsDump(dbPath_).isEmpty());
  // Attributes and permission bits as they were; nothing left behind.
  EXPECT_EQ(platform::getAttributes(dbPath_), attributes);
  const int ownerGroupOther = 0x7077;
  EXPECT_EQ(QFile::permissions(dbPath_) & ownerGroupOther, permissions & ownerGroupOther);
  EXPECT_EQ(entries(dataFolder_), QStringList{QStringLiteral("Shop.mdb")});
  EXPECT_TRUE(entries(workFolder_).isEmpty());
  EXPECT_EQ(state_.strDBName, QStringLiteral("SHOP.MDB"));
  EXPECT_EQ(state_.strBakName, QStringLiteral("SHOP.BAK"));
  EXPECT_EQ(state_.strNewName, QStringLiteral("SHOP.NEW"));
  EXPECT_EQ(ui_->yields(), 10) << "steps 9, 11, 12, 15, 17, 20, 21, 23, 29 and the exit";
  EXPECT_EQ(ui_->cursorChanges(), (QList<bool>{true, false, true, false, true, false, false, false}));
}

TEST_F(RepairRun, AStepThatTakesLongServesTheEventLoopAndShowsHowFarItGot) {
  buildDatabase();
  engine::RunSeamsScope seams;
  const engine::FileCopier real = seams->copyFile;
  seams->copyFile = [real](const QString& from, const QString& to, const platform::CopyProgress& progress) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // a slow drive
    return real(from, to, progress);
  };
  // What the window would do meanwhile: a timer of this thread's event loop.
  int ticksDuringBackup = 0;
  QTimer tick;
  tick.setInterval(50);
  QObject::connect(&tick, &QTimer::timeout, [&] {
    if (ui_->busy() && !exists(work(QStringLiteral("SHOP.BAK")))) ++ticksDuringBackup;
  });
  tick.start();

  ASSERT_TRUE(runRepair());

  EXPECT_GE(ticksDuringBackup, 2) << "the event loop is served while the copy works";
  EXPECT_EQ(ui_->yields(), 10) << "the run's own yields stay as they were, and the wait adds none";
  // Two showings (the backup beside the compaction, the replacement), each
  // ended; within one, the figure never goes back nor past its total.
  const auto& shown = ui_->progress();
  ASSERT_FALSE(shown.isEmpty());
  EXPECT_EQ(shown.last(), (QPair<std::uint64_t, std::uint64_t>(0, 0))) << "nothing shows once the run has ended";
  EXPECT_EQ(std::count(shown.begin(), shown.end(), QPair<std::uint64_t, std::uint64_t>(0, 0)), 2);
  for (qsizetype i = 1; i < shown.size(); ++i) {
    EXPECT_LE(shown[i].first, shown[i].second);
    if (shown[i].second != 0 && shown[i - 1].second != 0) {
      EXPECT_GE(shown[i].first, shown[i - 1].first);
    }
  }
}

TEST_F(RepairRun, CompactsACorpusDatabase) {
  const QString source = corpusDatabase(QStringLiteral("jet4/delTestV2000.mdb"));
  if (!QFile::exists(source)) GTEST_SKIP() << "the corpus (../shared/corpus) is not here";
  ASSERT_TRUE(QFile::copy(source, dbPath_));
  QFile::setPermissions(dbPath_, QFile::ReadOwner | QFile::WriteOwner);
  const QString reference = root_->filePath(QStringLiteral("reference.mdb"));
  ASSERT_TRUE(QFile::copy(source, reference));

  ASSERT_TRUE(runRepair());
  EXPECT_EQ(jsDump(dbPath_), jsDump(reference));
  EXPECT_EQ(mdbToolsDump(dbPath_), mdbToolsDump(reference));
  EXPECT_TRUE(entries(workFolder_).isEmpty());
}

TEST_F(RepairRun, ShortSpaceRetryThenCancel) {
  buildDatabase();
  const QString other = root_->filePath(QStringLiteral("other"));
  QDir().mkpath(other);
  engine::RunSeamsScope seams;
  seams->diskSpace = [](clsDFInfo&, const QString&, double& total, double& free, double& used) {
    total = 1e9;
    free = 1000;
    used = total - free;
    return true;
  };
  // Both folders lie on the database's drive: backup, compacted copy and
  // the replacement's copy beside the database.
  const QString needed = engine::FormatGrouped(3 * QFileInfo(dbPath_).size());
  ui_->expectBox(freeSpaceBox(workFolder_, needed), kRetry);
  ui_->answerBrowse(other);
  // The chosen folder is used as the choice left it, with its final separator.
  ui_->expectBox(freeSpaceBox(other + QLatin1Char('/'), needed), kCancel);

  EXPECT_FALSE(runRepair());

  ASSERT_EQ(ui_->browses().size(), 1);
  EXPECT_EQ(ui_->browses().front().prompt, QStringLiteral("Pick a temporary work folder"));
  EXPECT_TRUE(databaseUnchanged());
  EXPECT_TRUE(entries(workFolder_).isEmpty());
  EXPECT_TRUE(entries(other).isEmpty());
  EXPECT_TRUE(results_.isEmpty());
}

TEST_F(RepairRun, ShortSpaceRetryInAnotherFolderStartsOver) {
  buildDatabase();
  const QString other = root_->filePath(QStringLiteral("other"));
  QDir().mkpath(other);
  engine::RunSeamsScope seams;
  seams->diskSpace = shortOn(workFolder_, 1000);
  ui_->answerNextBox(kRetry);
  ui_->answerBrowse(other);
  bool backupSeenInOther = false;
  ui_->onYield = [&] { backupSeenInOther |= QFile::exists(other + QStringLiteral("/SHOP.BAK")); };

  EXPECT_TRUE(runRepair());
  EXPECT_TRUE(backupSeenInOther);
  EXPECT_EQ(state_.strWorkFolder, other + QLatin1Char('/'));
  EXPECT_TRUE(entries(other).isEmpty());
}

TEST_F(RepairRun, ShortSpaceRetryWithTheBrowserClosedEnds) {
  buildDatabase();
  engine::RunSeamsScope seams;
  seams->diskSpace = shortOn(workFolder_, 1000);
  ui_->answerNextBox(kRetry);
  ui_->answerBrowse(QString());
  EXPECT_FALSE(runRepair());
  EXPECT_EQ(ui_->boxes().size(), 1);
  EXPECT_TRUE(databaseUnchanged());
}

TEST_F(RepairRun, ProbeRefusedWhileAnotherProcessHoldsTheDatabase) {
  buildDatabase();
  OpenFileHolder holder(dbPath_);
  ui_->answerNextBox(kOK);
  EXPECT_FALSE(runRepair());
  ASSERT_EQ(ui_->boxes().size(), 1);
  EXPECT_TRUE(ui_->boxes().front().text.startsWith(kProbeText + QStringLiteral("\r\n")));
  EXPECT_TRUE(databaseUnchanged());
  EXPECT_TRUE(entries(workFolder_).isEmpty());
}

TEST_F(RepairRun, BackupThatFailsShowsTheBackupBox) {
  buildDatabase();
  engine::RunSeamsScope seams;
  const engine::FileCopier real = seams->copyFile;
  seams->copyFile = [real](const QString& from, const QString& to, const platform::CopyProgress& progress) {
    return to.endsWith(QStringLiteral(".BAK")) ? platform::CopyResult::refused(QString()) : real(from, to, progress);
  };
  ui_->expectBox(backupBox(), kOK);
  EXPECT_FALSE(runRepair());
  EXPECT_TRUE(databaseUnchanged());
  EXPECT_TRUE(entries(workFolder_).isEmpty());
}

TEST_F(RepairRun, DamagedDatabaseIsRepairedAndItsOriginalKept) {
  buildDatabase();
  // A copy that stopped part-way: the header and the first pages are
  // sound, the rest is missing.
  ASSERT_TRUE(QFile::resize(dbPath_, 40 * 4096));
  const QByteArray damaged = sha256(dbPath_);

  ASSERT_TRUE(runRepair());

  EXPECT_TRUE(ui_->boxes().isEmpty());
  EXPECT_TRUE(results_.contains(QStringLiteral("\r\n\r\nThe database was damaged. The repair could not bring through:")))
      << results_.toStdString();
  const QStringList kept = entries(workFolder_);
  ASSERT_EQ(kept.size(), 1);
  EXPECT_TRUE(kept.front().startsWith(QStringLiteral("SHOP ")) && kept.front().endsWith(QStringLiteral(" damaged.MDB")))
      << kept.front().toStdString();
  EXPECT_EQ(sha256(workFolder_ + QLatin1Char('/') + kept.front()), damaged) << "the damaged original is kept as it was";
  EXPECT_TRUE(results_.endsWith(QStringLiteral("The damaged original is kept as ") + workFolder_ + QLatin1Char('/') +
                                kept.front()))
      << results_.toStdString();
  mervane::jet::DatabaseFile repaired(dbPath_.toStdString());
  EXPECT_TRUE(mervane::jet::check_integrity(repaired).clean());
  EXPECT_FALSE(repaired.load_table("MSysCompactError").columns.empty());

  // A later run over the repaired database finds nothing to repair and
  // leaves the kept original alone.
  results_.clear();
  ASSERT_TRUE(runRepair());
  EXPECT_FALSE(results_.contains(QStringLiteral("damaged")));
  EXPECT_EQ(entries(workFolder_), kept);
}

// A sound database whose deleted rows could still be recovered: the run
// says so and keeps the backup, the one copy that still holds them; the
// compacted database holds none, and a run over it says nothing more.
TEST_F(RepairRun, RecoverableDeletedRowsAreToldAndTheirBackupKept) {
  buildSampleDatabase(dbPath_, 200 * 1024, mervane::jet::JetVersion::Jet4, true);
  originalSha_ = sha256(dbPath_);
  mervane::jet::DeletedRows found;
  {
    const mervane::jet::DatabaseFile db(dbPath_.toStdString());
    found = mervane::jet::find_deleted_rows(db, {false});
  }
  ASSERT_GT(found.whole_rows(), 0u);

  ASSERT_TRUE(runRepair());

  const QStringList kept = entries(workFolder_);
  ASSERT_EQ(kept.size(), 1);
  EXPECT_TRUE(kept.front().startsWith(QStringLiteral("SHOP ")) && kept.front().endsWith(QStringLiteral(" deleted rows.MDB")))
      << kept.front().toStdString();
  EXPECT_EQ(sha256(work(kept.front())), originalSha_);
  EXPECT_TRUE(results_.endsWith(QStringLiteral("\r\n%1 deleted rows in %2 tables could still be recovered; the backup "
                                               "keeps them: mervane-cli deleted \"%3\"")
                                    .arg(found.whole_rows())
                                    .arg(found.tables_with_whole_rows())
                                    .arg(work(kept.front()))))
      << results_.toStdString();
  EXPECT_FALSE(results_.contains(QStringLiteral("damaged")));

  results_.clear();
  ASSERT_TRUE(runRepair());
  EXPECT_FALSE(results_.contains(QStringLiteral("deleted rows"))) << results_.toStdString();
  EXPECT_EQ(entries(workFolder_), kept);
}

// A header page overwritten with zeros: the pages after it still show the
// database, which is repaired under a header made anew, and the report
// names what the old header alone held.
TEST_F(RepairRun, DatabaseWhoseHeaderWasDestroyedIsRepaired) {
  buildDatabase();
  {
    QFile file(dbPath_);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_EQ(file.write(QByteArray(4096, '\0')), 4096);
  }

  ASSERT_TRUE(runRepair());

  EXPECT_TRUE(ui_->boxes().isEmpty());
  EXPECT_TRUE(results_.contains(QStringLiteral(
      "\r\n\tthe database: its header, made anew (the password and the creation date it held)")))
      << results_.toStdString();
  mervane::jet::DatabaseFile repaired(dbPath_.toStdString());
  EXPECT_FALSE(repaired.pages().header().rebuilt);
  EXPECT_TRUE(mervane::jet::check_integrity(repaired).clean());
}

TEST_F(RepairRun, DatabaseWithNothingToSalvageGoesToTheTrapAndTheCopiesGo) {
  buildDatabase();
  // A copy that stopped after the header: the catalog and everything after
  // it are missing, so there is nothing to salvage.
  ASSERT_TRUE(QFile::resize(dbPath_, 2 * 4096));
  originalSha_ = sha256(dbPath_);
  ui_->answerNextBox(kOK);

  EXPECT_FALSE(runRepair());

  ASSERT_EQ(ui_->boxes().size(), 1);
  const platform::MessageBox& shown = ui_->boxes().front();
  EXPECT_EQ(shown.title, QStringLiteral("Error Compacting Database"));
  EXPECT_EQ(shown.icon, platform::Icon::Error);
  EXPECT_EQ(shown.buttons, platform::Buttons::OK);
  EXPECT_TRUE(shown.text.startsWith(QStringLiteral("ERR: 3049\n"))) << shown.text.toStdString();
  EXPECT_TRUE(shown.text.endsWith(QStringLiteral("\n\nDB:  ") + dbPath_ +
                                  QStringLiteral("\n\nContact support personnel.")));
  EXPECT_TRUE(databaseUnchanged());
  // The database is the very file the backup was taken from: the copies go.
  EXPECT_TRUE(entries(workFolder_).isEmpty());
}

// The backup reaches the disk while the compaction runs; a backup that
// cannot be flushed (here it is gone) stops the run before the database is
// replaced.
TEST_F(RepairRun, BackupThatCannotReachTheDiskStopsTheRunBeforeTheReplacement) {
  buildDatabase();
  // Taken away after the run has found it there, once the backup and the
  // compaction have ended (their showing of progress with them): before
  // its flush. Beside the database, the backup is the database's file
  // under a second name, in a folder of its own.
  const QString backup = work(QStringLiteral("SHOP.BAK.private/SHOP.BAK"));
  ui_->onYield = [this, backup] {
    const bool bothEnded = !ui_->progress().isEmpty() && ui_->progress().last().second == 0;
    if (ui_->busy() && bothEnded && QFile::exists(work(QStringLiteral("SHOP.NEW")))) QFile::remove(backup);
  };
  ui_->expectBox(trapBox(75,
                         QStringLiteral("The backup copy \"%1\" could not be written to the disk (No such file or "
                                        "directory); the database was not replaced.")
                             .arg(backup),
                         dbPath_),
                 kOK);
  EXPECT_FALSE(runRepair());
  EXPECT_TRUE(databaseUnchanged());
}

TEST_F(RepairRun, DatabaseThatCannotBeReplacedGoesToTheTrap) {
  buildDatabase();
  // Made read-only by someone else while the compaction ran.
  ui_->onYield = [this] {
    if (QFile::exists(work(QStringLiteral("SHOP.NEW"))))
      QFile::setPermissions(dbPath_, QFile::ReadOwner | QFile::ReadGroup);
  };
  ui_->expectBox(trapBox(75, QStringLiteral("\"%1\" is read-only and was not replaced. Clear its "
                                            "read-only attribute first.")
                                 .arg(dbPath_),
                         dbPath_),
                 kOK);
  EXPECT_FALSE(runRepair());
  EXPECT_TRUE(databaseUnchanged());
  EXPECT_TRUE(entries(workFolder_).isEmpty()) << "its content untouched, the database needs no copy";
}

TEST_F(RepairRun, ReplacementCopyThatFailsLeavesTheDatabaseWholeAndSaysWhy) {
  buildDatabase();
  engine::RunSeamsScope seams;
  const QString cause = QStringLiteral("Could not write the new file beside \"%1\": No space left on device.")
                            .arg(dbPath_);
  seams->placeFile = [cause](const QString&, const QString&, const std::optional<platform::FileIdentity>&,
                              const platform::CopyProgress&) { return platform::CopyResult::failed(ENOSPC, cause); };
  ui_->expectBox(replaceBox(cause), kOK);
  EXPECT_FALSE(runRepair());
  // Unlike deleting first, the user's database is still there, unchanged,
  // and the copies go so that they do not keep the drive full.
  EXPECT_TRUE(databaseUnchanged());
  EXPECT_TRUE(entries(workFolder_).isEmpty());
  EXPECT_EQ(entries(dataFolder_), QStringList{QStringLiteral("Shop.mdb")});
}

TEST_F(RepairRun, RemovalFailingAfterReplacementEndsWithoutReport) {
  buildDatabase();
  const QString reference = root_->filePath(QStringLiteral("reference.mdb"));
  ASSERT_TRUE(QFile::copy(dbPath_, reference));
  bool locked = false;
  ui_->onYield = [&] {
    // Once the database has been replaced, the backup copy turns read-only.
    if (!locked && QFileInfo(dbPath_).size() != QFileInfo(reference).size()) {
      QFile::setPermissions(work(QStringLiteral("SHOP.BAK")), QFile::ReadOwner);
      locked = true;
    }
  };
  ui_->expectBox(removalBox({data(QStringLiteral("SHOP.NEW")), data(QStringLiteral("SHOP.BAK")),
                             work(QStringLiteral("SHOP.NEW")), work(QStringLiteral("SHOP.BAK"))},
                            QStringLiteral("\"%1\" is read-only and was not deleted. Clear its read-only "
                                           "attribute first.")
                                .arg(work(QStringLiteral("SHOP.BAK")))),
                 kOK);

  EXPECT_FALSE(runRepair());

  EXPECT_TRUE(results_.isEmpty());
  EXPECT_EQ(jsDump(dbPath_), jsDump(reference));
  EXPECT_LT(QFileInfo(dbPath_).size(), QFileInfo(reference).size());
  EXPECT_EQ(entries(workFolder_), QStringList{QStringLiteral("SHOP.BAK")});
}

// The compaction returned, but its copy is gone (removed during the yield
// that follows it): the question, then the restore from the backup.
struct MissingCopyCase {
  const char* name;
  int answer;
  bool expectedResult;
  QStringList workFolderAfter;
};

class CompactionLeavingNoCopy : public RepairRun,
                                public ::testing::WithParamInterface<MissingCopyCase> {};

TEST_P(CompactionLeavingNoCopy, AsksThenRestores) {
  const MissingCopyCase& c = GetParam();
  buildDatabase();
  bool removed = false;
  ui_->onYield = [&] {
    if (!removed && QFile::exists(work(QStringLiteral("SHOP.NEW"))))
      removed = QFile::remove(work(QStringLiteral("SHOP.NEW")));
  };
  ui_->expectBox(compactionQuestionBox(dbPath_), c.answer);

  EXPECT_EQ(runRepair(), c.expectedResult);

  EXPECT_EQ(entries(workFolder_), c.workFolderAfter);
  if (c.expectedResult) {
    EXPECT_FALSE(results_.isEmpty());  // the second pass went all the way
  } else {
    EXPECT_TRUE(databaseUnchanged()) << "put back from the backup";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, CompactionLeavingNoCopy,
    ::testing::Values(MissingCopyCase{"NoRestoresAndKeepsTheBackup", kNo, false,
                                      {QStringLiteral("SHOP.BAK")}},
                      MissingCopyCase{"YesRestoresAndStartsOver", kYes, true, {}}),
    [](const ::testing::TestParamInfo<MissingCopyCase>& param) { return std::string(param.param.name); });

TEST_F(RepairRun, FailureBeforeTheTrapPassesToTheCaller) {
  buildDatabase();
  engine::RunSeamsScope seams;
  seams->diskSpace = [](clsDFInfo&, const QString&, double&, double&, double&) -> bool {
    throw mervane::Failure(71, "The drive is not ready.");
  };
  EXPECT_THROW(runRepair(), mervane::Failure);
  EXPECT_TRUE(ui_->boxes().isEmpty());
  EXPECT_TRUE(databaseUnchanged());
}

// After Yes to the compaction question the run starts over with its trap
// armed: a failure in the space test of the second pass shows the trap box
// instead of leaving the run. A failure of another kind gets a number too.
struct ArmedTrapCase {
  const char* name;
  std::function<void()> fail;
  int number;
  const char* description;
};

class TrapStaysArmed : public RepairRun, public ::testing::WithParamInterface<ArmedTrapCase> {};

TEST_P(TrapStaysArmed, WhenThePassStartsOver) {
  const ArmedTrapCase& c = GetParam();
  buildDatabase();
  int queries = 0;
  engine::RunSeamsScope seams;
  seams->diskSpace = [&](clsDFInfo& files, const QString& path, double& total, double& free,
                         double& used) {
    if (++queries == 2) c.fail();
    return files.Get_Disk_Space(path, total, free, used);
  };
  bool removed = false;
  ui_->onYield = [&] {
    if (!removed && QFile::exists(work(QStringLiteral("SHOP.NEW"))))
      removed = QFile::remove(work(QStringLiteral("SHOP.NEW")));
  };
  ui_->expectBox(compactionQuestionBox(dbPath_), kYes);
  ui_->expectBox(trapBox(c.number, QString::fromUtf8(c.description), dbPath_), kOK);

  EXPECT_FALSE(runRepair());
  EXPECT_TRUE(databaseUnchanged());
  EXPECT_TRUE(entries(workFolder_).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Failures, TrapStaysArmed,
    ::testing::Values(
        ArmedTrapCase{"OwnFailure", [] { throw mervane::Failure(71, "The drive is not ready."); }, 71,
                      "The drive is not ready."},
        ArmedTrapCase{"OtherException", [] { throw std::runtime_error("unexpected state"); }, 51,
                      "Internal error: unexpected state"}),
    [](const ::testing::TestParamInfo<ArmedTrapCase>& param) { return std::string(param.param.name); });

TEST_F(RepairRun, LeftoverMadeFolderFlagNeverRemovesATypedFolder) {
  buildDatabase();
  // An earlier run's choice made a folder; this run's folder was typed.
  state_.blnMadeWorkFolder = true;
  state_.strWorkFolder = workFolder_ + QLatin1Char('/');
  writeFile(work(QStringLiteral("notes.txt")), "keep me");
  EXPECT_TRUE(runRepair());
  EXPECT_EQ(entries(workFolder_), QStringList{QStringLiteral("notes.txt")});
}

// Retry picks a volume root: the choice makes "_" + 7 capitals there. After
// the run the made folder is removed only while a file is still in it.
struct MadeFolderCase {
  const char* name;
  bool fileLeftInIt;
  bool folderRemains;
};

class MadeWorkFolder : public RepairRun, public ::testing::WithParamInterface<MadeFolderCase> {};

TEST_P(MadeWorkFolder, IsRemovedOnlyWhileItHoldsAFile) {
  const MadeFolderCase& c = GetParam();
  const QString rootFolder = root_->filePath(QStringLiteral("volume"));
  TmpfsRoot volume(rootFolder);
  if (!volume.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root): no volume root to pick";
  buildDatabase();
  engine::RunSeamsScope seams;
  seams->diskSpace = shortOn(workFolder_, 1000);
  ui_->answerNextBox(kRetry);
  ui_->answerBrowse(rootFolder);
  ui_->onYield = [&] {
    // While the run works in it, something else leaves a file in the made folder.
    if (c.fileLeftInIt && state_.blnMadeWorkFolder &&
        QFile::exists(state_.strWorkFolder + QStringLiteral("SHOP.BAK")))
      writeFile(state_.strWorkFolder + QStringLiteral("left.txt"), "left");
  };

  EXPECT_TRUE(runRepair());

  EXPECT_TRUE(state_.blnMadeWorkFolder);
  const QStringList made = entries(rootFolder);
  ASSERT_EQ(made.size(), c.folderRemains ? 1 : 0) << made.join(QLatin1Char(' ')).toStdString();
  if (c.folderRemains) {
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^_[A-Z]{7}$")).match(made.front()).hasMatch());
    EXPECT_TRUE(entries(rootFolder + QLatin1Char('/') + made.front()).isEmpty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MadeWorkFolder,
    ::testing::Values(MadeFolderCase{"EmptiedFolderStays", false, true},
                      MadeFolderCase{"FolderWithAFileGoes", true, false}),
    [](const ::testing::TestParamInfo<MadeFolderCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace engine_testing
