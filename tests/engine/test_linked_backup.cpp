// The backup as a second name of the database's file: where it is made,
// where the run keeps a copy instead, and what a killed run's private
// folder leaves for the next run.
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "engine/run_leftovers.h"
#include "engine/work_paths.h"
#include "run_fixture.h"

namespace engine_testing {
namespace {

using testing_support::statOf;

QStringList entries(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

bool sameFile(const QString& a, const QString& b) {
  const struct stat x = statOf(a), y = statOf(b);
  return x.st_ino != 0 && x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

// What the work folder held once the compaction had ended, before the
// database was replaced.
struct BackupSeen {
  bool looked = false;
  bool linkInPrivateFolder = false;  // SHOP.BAK.private/SHOP.BAK, the database's own file, folder 0700
  bool copyInWorkFolder = false;     // SHOP.BAK, a file of its own with the database's bytes
};

class LinkedBackup : public RunFixture {
 public:
  std::unique_ptr<TmpfsRoot> volume_;  // a work folder on a volume of its own, where a case mounts one

 protected:
  QString privateFolder() const { return work(QStringLiteral("SHOP.BAK.private")); }

  // Watches the run's yields for the moment the compacted copy is there.
  void watchTheBackup() {
    ui_->onYield = [this] {
      if (seen_.looked || !exists(work(QStringLiteral("SHOP.NEW")))) return;
      seen_.looked = true;
      const QString link = privateFolder() + QStringLiteral("/SHOP.BAK");
      seen_.linkInPrivateFolder = sameFile(link, dbPath_) && (statOf(privateFolder()).st_mode & 07777) == 0700;
      const QString copy = work(QStringLiteral("SHOP.BAK"));
      seen_.copyInWorkFolder = exists(copy) && !sameFile(copy, dbPath_) && sha256(copy) == originalSha_;
    };
  }

  BackupSeen seen_;
};

TEST_F(LinkedBackup, BesideTheDatabaseTheBackupIsItsFileUnderASecondNameAndGoesAfterward) {
  buildDatabase();
  watchTheBackup();

  ASSERT_TRUE(runRepair());

  ASSERT_TRUE(seen_.looked);
  EXPECT_TRUE(seen_.linkInPrivateFolder);
  EXPECT_FALSE(seen_.copyInWorkFolder);
  EXPECT_FALSE(databaseUnchanged());
  EXPECT_EQ(statOf(dbPath_).st_nlink, 1u) << "the compacted file has the database's name alone";
  EXPECT_TRUE(entries(workFolder_).isEmpty());
  EXPECT_EQ(entries(dataFolder_), QStringList{QStringLiteral("Shop.mdb")});
}

// Where a second name would not be as safe as a copy, or cannot be made,
// the backup is a copy in the work folder, as it always was; and a folder
// of the private folder's name that the run did not make is left alone.
struct CopyCase {
  const char* name;
  void (*arrange)(LinkedBackup& test, const QString& data, const QString& work);
};
void PrintTo(const CopyCase& c, std::ostream* out) { *out << c.name; }

class BackupStaysACopy : public LinkedBackup, public ::testing::WithParamInterface<CopyCase> {};

TEST_P(BackupStaysACopy, AndTheRunFinishesAsBefore) {
  buildDatabase();
  GetParam().arrange(*this, dataFolder_, workFolder_);
  if (HasFatalFailure() || IsSkipped()) return;
  const QStringList workBefore = entries(workFolder_);
  watchTheBackup();

  ASSERT_TRUE(runRepair());

  ASSERT_TRUE(seen_.looked);
  EXPECT_FALSE(seen_.linkInPrivateFolder);
  EXPECT_TRUE(seen_.copyInWorkFolder);
  EXPECT_FALSE(databaseUnchanged());
  EXPECT_EQ(entries(workFolder_), workBefore);
}

const CopyCase kCopyCases[] = {
    {"WhenTheDatabaseHasAnotherName",
     [](LinkedBackup&, const QString& data, const QString&) {
       ASSERT_EQ(::link(QFile::encodeName(data + QStringLiteral("/Shop.mdb")).constData(),
                        QFile::encodeName(data + QStringLiteral("/Shop also.mdb")).constData()),
                 0);
     }},
    {"WhenTheWorkFolderIsOnAnotherVolume",
     [](LinkedBackup& test, const QString&, const QString& work) {
       test.volume_ = std::make_unique<TmpfsRoot>(work);
       if (!test.volume_->mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
     }},
    {"WhenItsFolderNameIsTakenByAFolderOfSomeoneElses",
     [](LinkedBackup&, const QString&, const QString& work) {
       ASSERT_TRUE(QDir().mkpath(work + QStringLiteral("/SHOP.BAK.private")));
       writeFile(work + QStringLiteral("/SHOP.BAK.private/notes.txt"), "mine");
       ASSERT_EQ(::chmod(QFile::encodeName(work + QStringLiteral("/SHOP.BAK.private")).constData(), 0755), 0);
     }},
};

INSTANTIATE_TEST_SUITE_P(Cases, BackupStaysACopy, ::testing::ValuesIn(kCopyCases),
                         [](const ::testing::TestParamInfo<CopyCase>& c) { return std::string(c.param.name); });

// A killed run's private folder: with the database's own file under a
// second name (killed before the replacement) it frees nothing and goes;
// with the old file (killed after it) it frees that file's size and goes.
// Neither leaves the database with another name.
TEST_F(LinkedBackup, AKilledRunsPrivateFolderGoesWithTheNextRunAndCountsOnlyWhatItFrees) {
  buildDatabase();
  const QString folder = privateFolder();
  for (const bool killedAfterTheReplacement : {false, true}) {
    SCOPED_TRACE(killedAfterTheReplacement ? "killed after the replacement" : "killed before the replacement");
    ASSERT_TRUE(QDir().mkdir(folder));
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0700), 0);
    const QString left = folder + QStringLiteral("/SHOP.BAK");
    if (killedAfterTheReplacement)
      writeFile(left, QByteArray(64 * 1024, 'x'));
    else
      ASSERT_EQ(::link(QFile::encodeName(dbPath_).constData(), QFile::encodeName(left).constData()), 0);

    DBCompactState probe;
    probe.objDFInfo = std::make_unique<clsDFInfo>();
    probe.strDBPath = dbPath_;
    probe.strWorkFolder = workFolder_;
    engine::SetDatabaseNames(probe);
    engine::SetDatabaseFile(probe);
    engine::SetCopyNames(probe);
    EXPECT_EQ(engine::ReclaimableBytes(probe, workFolder_), killedAfterTheReplacement ? 64.0 * 1024 : 0.0);

    ASSERT_TRUE(runRepair());

    EXPECT_TRUE(entries(workFolder_).isEmpty());
    EXPECT_EQ(statOf(dbPath_).st_nlink, 1u);
    EXPECT_FALSE(results_.contains(QStringLiteral("other name"))) << results_.toStdString();
  }
}

}  // namespace
}  // namespace engine_testing
