// The exclusive-access probe, the removal of leftover copies and the restore
// from the backup, each on real files with the real engine.
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include "boxes_expected.h"
#include "core/failure.h"
#include "engine/HasExclusiveAccess.h"
#include "engine/RemoveTempDatabases.h"
#include "engine/RestoreFromBackup.h"
#include "engine/work_paths.h"
#include "platform/files.h"
#include "run_fixture.h"

namespace engine_testing {
namespace {

class TempCopies : public RunFixture {
 protected:
  void SetUp() override {
    RunFixture::SetUp();
    buildDatabase();
    engine::SetDatabaseNames(state_);
    engine::SetCopyNames(state_);
  }
  QStringList candidates() const {
    return {data(QStringLiteral("SHOP.NEW")), data(QStringLiteral("SHOP.BAK")),
            work(QStringLiteral("SHOP.NEW")), work(QStringLiteral("SHOP.BAK"))};
  }
};

TEST_F(TempCopies, ProbeLeavesNothingOpen) {
  EXPECT_TRUE(HasExclusiveAccess(state_));
  EXPECT_TRUE(HasExclusiveAccess(state_));
  EXPECT_TRUE(databaseUnchanged());
}

TEST_F(TempCopies, ProbeRefusesADatabaseAnotherProcessHasOpen) {
  OpenFileHolder holder(dbPath_);
  ui_->expectBox(probeBox(), platform::kOK);
  EXPECT_FALSE(HasExclusiveAccess(state_));
  EXPECT_TRUE(databaseUnchanged());
}

TEST_F(TempCopies, ProbeRefusesAFileThatIsNoDatabase) {
  writeFile(dbPath_, "plain text, no Jet header");
  ui_->expectBox(probeBox(), platform::kOK);
  EXPECT_FALSE(HasExclusiveAccess(state_));
}

TEST_F(TempCopies, WorkPathsAreTheSameWithOrWithoutFinalSeparator) {
  const QStringList expected = candidates();
  EXPECT_EQ(engine::TempDatabaseCandidates(state_), expected);
  state_.strWorkFolder = workFolder_ + QStringLiteral("/ ");  // as chosen, with a stray blank
  EXPECT_EQ(engine::TempDatabaseCandidates(state_), expected);
}

TEST_F(TempCopies, RemovalWithoutLeftoversIsQuiet) {
  EXPECT_TRUE(RemoveTempDatabases(state_));
  EXPECT_TRUE(databaseUnchanged());
}

TEST_F(TempCopies, RemovalDeletesEveryLeftoverCopy) {
  for (const QString& path : candidates()) writeFile(path, "left over");
  EXPECT_TRUE(RemoveTempDatabases(state_));
  for (const QString& path : candidates()) EXPECT_FALSE(QFile::exists(path)) << path.toStdString();
  EXPECT_TRUE(QFile::exists(dbPath_));
}

TEST_F(TempCopies, RemovalStopsAtAReadOnlyCopyAndListsAllFour) {
  for (const QString& path : candidates()) writeFile(path, "left over");
  QFile::setPermissions(data(QStringLiteral("SHOP.NEW")), QFile::ReadOwner);
  ui_->expectBox(removalBox(candidates()), platform::kOK);
  EXPECT_FALSE(RemoveTempDatabases(state_));
  // The ones after the failing one are not tried.
  for (const QString& path : candidates()) EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
}

TEST_F(TempCopies, RemovalDoesNotSeeAHiddenCopy) {
  const QString hidden = data(QStringLiteral("SHOP.BAK"));
  writeFile(hidden, "left over");
  try {
    platform::setAttributes(hidden, platform::attr::Hidden);
  } catch (const mervane::Failure&) {
    GTEST_SKIP() << "this file system keeps no DOS attributes (no user extended attributes)";
  }
  EXPECT_TRUE(RemoveTempDatabases(state_));
  EXPECT_TRUE(QFile::exists(hidden));
}

TEST_F(TempCopies, RestorePutsTheBackupBackWithTheSavedAttributes) {
  writeFile(work(QStringLiteral("SHOP.BAK")), "the backup");
  const std::int16_t attributes = platform::attr::Archive;
  EXPECT_TRUE(RestoreFromBackup(state_, attributes));
  EXPECT_EQ(readAll(dbPath_), QByteArray("the backup"));
  EXPECT_EQ(platform::getAttributes(dbPath_), platform::attr::Archive);
  EXPECT_EQ(ui_->yields(), 2);
}

TEST_F(TempCopies, RestoreOfAMissingDatabaseCopiesNothing) {
  writeFile(work(QStringLiteral("SHOP.BAK")), "the backup");
  QFile::remove(dbPath_);
  EXPECT_FALSE(RestoreFromBackup(state_, platform::attr::Archive));
  EXPECT_FALSE(QFile::exists(dbPath_));
  EXPECT_TRUE(ui_->boxes().isEmpty());
  ui_->setBusyCursor(false);  // the run turns it off at its exit
}

TEST_F(TempCopies, RestoreWithoutABackupKeepsTheDatabase) {
  ui_->expectBox(replaceBox(), platform::kOK);
  EXPECT_FALSE(RestoreFromBackup(state_, platform::attr::Archive));
  // The database is never deleted before its replacement is whole.
  EXPECT_TRUE(databaseUnchanged());
}

}  // namespace
}  // namespace engine_testing
