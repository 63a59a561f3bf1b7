// The exclusive-access probe, the removal of leftover copies and the restore
// from the backup, each on real files with the real engine.
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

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

// Runs the probe, the removal and the restore one at a time against a freshly built Shop.mdb, not
// through the whole repair run. SetUp therefore sets the database's and the copies' names in
// state_ itself, once the fixture and the database exist.
class TempCopies : public RunFixture {
 protected:
  void SetUp() override {
    RunFixture::SetUp();
    buildDatabase();
    engine::SetDatabaseNames(state_);
    engine::SetCopyNames(state_);
  }
  // The order is part of the expectation: the database's folder before the work folder, and in
  // each SHOP.NEW before SHOP.BAK. The paths come from the fixture's own folders, not from state_,
  // so a test may change state_ and still compare with them.
  QStringList candidates() const {
    return {data(QStringLiteral("SHOP.NEW")), data(QStringLiteral("SHOP.BAK")),
            work(QStringLiteral("SHOP.NEW")), work(QStringLiteral("SHOP.BAK"))};
  }
};

TEST_F(TempCopies, ProbeLeavesNothingOpen) {
  EXPECT_TRUE(HasExclusiveAccess(state_));
  // The second probe is the real check: a handle or lock left behind by the first could make this
  // one refuse.
  EXPECT_TRUE(HasExclusiveAccess(state_));
  EXPECT_TRUE(databaseUnchanged());
}

TEST_F(TempCopies, ProbeRefusesADatabaseAnotherProcessHasOpen) {
  // Holds the database until the test ends, so the probe runs while it is in use.
  OpenFileHolder holder(dbPath_);
  ui_->answerNextBox(platform::kOK);
  EXPECT_FALSE(HasExclusiveAccess(state_));
  EXPECT_TRUE(databaseUnchanged());
  ASSERT_EQ(ui_->boxes().size(), 1);
  // The probe's own text, then which program on a line of its own.
  const platform::MessageBox& shown = ui_->boxes().front();
  EXPECT_EQ(shown.title, QStringLiteral("Repair/Compact Database"));
  // The line break is part of the match, so the fixed text must come first and whole. The process
  // number differs from run to run, so the next check stops just before it.
  EXPECT_TRUE(shown.text.startsWith(kProbeText + QStringLiteral("\r\n"))) << shown.text.toStdString();
  EXPECT_TRUE(shown.text.contains(QStringLiteral("is open in another program (process ")))
      << shown.text.toStdString();
}

// A probe refused for another reason than a program holding the database
// names that reason instead of blaming another program.
struct RefusalCase {
  const char* name;
  // Spoils the good database that SetUp built, at the same path, so the names already in state_
  // still hold.
  std::function<void(const QString& db)> make;
  const char* reason;  // %1: the database file
};

// RunFixture already brings in the gtest base class, so only the parameter interface is added;
// TestWithParam would bring in a second one.
class ProbeRefusal : public TempCopies, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(ProbeRefusal, NamesTheRealReason) {
  const RefusalCase& c = GetParam();
  c.make(dbPath_);
  ui_->answerNextBox(platform::kOK);
  EXPECT_FALSE(HasExclusiveAccess(state_));
  ASSERT_EQ(ui_->boxes().size(), 1);
  const platform::MessageBox& shown = ui_->boxes().front();
  EXPECT_EQ(shown.title, QStringLiteral("Repair/Compact Database"));
  EXPECT_EQ(shown.icon, platform::Icon::Error);
  EXPECT_FALSE(shown.text.contains(QStringLiteral("another application"))) << shown.text.toStdString();
  // A reason without %1 goes through arg() unchanged; Qt merely logs a warning about it.
  EXPECT_TRUE(shown.text.contains(QString::fromUtf8(c.reason).arg(dbPath_))) << shown.text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Reasons, ProbeRefusal,
    ::testing::Values(
        RefusalCase{"NotADatabase", [](const QString& db) { writeFile(db, "plain text, no Jet header"); },
                    "': Unrecognized database format: "},
        RefusalCase{"APipe",
                    [](const QString& db) {
                      // mkfifo fails on a name that exists, so the database has to go first.
                      // ASSERT_EQ needs a function returning void, and on failure it leaves only
                      // this lambda, not the test.
                      QFile::remove(db);
                      ASSERT_EQ(::mkfifo(QFile::encodeName(db).constData(), 0600), 0);
                    },
                    "\"%1\" is not a database file: it is a folder, a device or a pipe."},
        RefusalCase{"ReadOnly",
                    [](const QString& db) { QFile::setPermissions(db, QFile::ReadOwner | QFile::ReadGroup); },
                    "\"%1\" is read-only, so it cannot be replaced by its compacted copy."}),
    [](const ::testing::TestParamInfo<RefusalCase>& param) { return std::string(param.param.name); });

TEST_F(TempCopies, WorkPathsAreTheSameWithOrWithoutFinalSeparator) {
  const QStringList expected = candidates();
  EXPECT_EQ(engine::TempDatabaseCandidates(state_), expected);
  state_.strWorkFolder = workFolder_ + QStringLiteral("/ ");  // as chosen, with a stray blank
  // The chosen folder "<work>/ " must still give "<work>/SHOP.NEW", not "<work>/ /SHOP.NEW".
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

TEST_F(TempCopies, RemovalStopsAtAReadOnlyCopyAndListsAllFourAndWhy) {
  for (const QString& path : candidates()) writeFile(path, "left over");
  // The read-only copy has to be the first candidate: had it been a later one, those before it
  // would already be gone, and finding all four afterwards could not show that the removal stopped
  // here.
  QFile::setPermissions(data(QStringLiteral("SHOP.NEW")), QFile::ReadOwner);
  ui_->expectBox(removalBox(candidates(), QStringLiteral("\"%1\" is read-only and was not deleted. Clear "
                                                         "its read-only attribute first.")
                                              .arg(data(QStringLiteral("SHOP.NEW")))),
                 platform::kOK);
  EXPECT_FALSE(RemoveTempDatabases(state_));
  // The ones after the failing one are not tried.
  for (const QString& path : candidates()) EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
}

TEST_F(TempCopies, RemovalDoesNotSeeAHiddenCopy) {
  const QString hidden = data(QStringLiteral("SHOP.BAK"));
  writeFile(hidden, "left over");
  try {
    // Throws where the file system cannot store the attribute; the test is then skipped, since the
    // copy would be an ordinary visible one.
    platform::setAttributes(hidden, platform::attr::Hidden);
  } catch (const mervane::Failure&) {
    GTEST_SKIP() << "this file system keeps no DOS attributes (no user extended attributes)";
  }
  // A hidden copy does not count as a failed removal: the result is true although the file stays.
  EXPECT_TRUE(RemoveTempDatabases(state_));
  EXPECT_TRUE(QFile::exists(hidden));
}

TEST_F(TempCopies, RestorePutsTheBackupBackWithTheSavedAttributes) {
  // Plain text is enough for a backup here, because the restore is checked by its bytes and the
  // result is never opened as a database.
  writeFile(work(QStringLiteral("SHOP.BAK")), "the backup");
  const std::int16_t attributes = platform::attr::Archive;
  EXPECT_TRUE(RestoreFromBackup(state_, attributes));
  EXPECT_EQ(readAll(dbPath_), QByteArray("the backup"));
  EXPECT_EQ(platform::getAttributes(dbPath_), platform::attr::Archive);
  // The count is exact, so adding or dropping a yield in the restore fails this test.
  EXPECT_EQ(ui_->yields(), 2);
}

TEST_F(TempCopies, RestoreOfAMissingDatabaseCopiesNothing) {
  writeFile(work(QStringLiteral("SHOP.BAK")), "the backup");
  QFile::remove(dbPath_);
  // The backup is there, but without a database to replace the restore gives up, and the false
  // result is the only sign, as no box appears.
  EXPECT_FALSE(RestoreFromBackup(state_, platform::attr::Archive));
  EXPECT_FALSE(QFile::exists(dbPath_));
  EXPECT_TRUE(ui_->boxes().isEmpty());
  ui_->setBusyCursor(false);  // the run turns it off at its exit
}

TEST_F(TempCopies, RestoreWithoutABackupKeepsTheDatabaseAndSaysWhy) {
  // No SHOP.BAK was written, so the read fails and the system's own error text ends up in the box.
  ui_->expectBox(replaceBox(QStringLiteral("Could not read \"%1\": No such file or directory.")
                                .arg(work(QStringLiteral("SHOP.BAK")))),
                 platform::kOK);
  EXPECT_FALSE(RestoreFromBackup(state_, platform::attr::Archive));
  // The database is never deleted before its replacement is whole.
  EXPECT_TRUE(databaseUnchanged());
}

}  // namespace
}  // namespace engine_testing
