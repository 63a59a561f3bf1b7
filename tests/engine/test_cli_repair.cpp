// mervane-cli repair: the whole run in a separate process, the report on
// stdout, the boxes on stderr, exit status 0 only when the database was
// replaced.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include "jet/read/database_file.h"
#include "run_fixture.h"

namespace engine_testing {
namespace {

struct CliResult {
  int status = -1;
  QString out;
  QString err;
};

// The user a run may be made as: the one running the tests, or another,
// who runs a copy of the program where that user can reach it.
struct RunAs {
  uid_t uid = 0;
  gid_t gid = 0;
  bool other = false;
  QString program;  // empty: the build's own
};

CliResult runCli(const QStringList& args, const QString& workingFolder = QString(), RunAs as = {}) {
  QProcess process;
  if (!workingFolder.isEmpty()) process.setWorkingDirectory(workingFolder);
  if (as.other) {
    process.setChildProcessModifier([as] {
      if (::setgroups(0, nullptr) != 0 || ::setgid(as.gid) != 0 || ::setuid(as.uid) != 0) ::_exit(126);
    });
  }
  // The C locale: groups of digits with ",", as the report's lines below expect.
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
  process.setProcessEnvironment(environment);
  process.start(as.program.isEmpty() ? QStringLiteral(MERVANE_CLI_EXE) : as.program, args);
  CliResult result;
  if (!process.waitForFinished(120000)) return result;
  result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  result.out = QString::fromUtf8(process.readAllStandardOutput());
  result.err = QString::fromUtf8(process.readAllStandardError());
  return result;
}

class CliRepair : public RunFixture {
 protected:
  CliResult repair(const QString& database) {
    return runCli({QStringLiteral("repair"), database, QStringLiteral("--work-folder"), workFolder_});
  }
};

// A page of rows garbled: the database is replaced by its repaired copy,
// the report lists the loss, and the exit status and standard error say
// that it was repaired with losses.
TEST_F(CliRepair, ARepairThatLostRowsExitsOneAndSaysSo) {
  buildDatabase();
  std::uint32_t spoilt = 0;
  {
    mervane::jet::DatabaseFile file(QFile::encodeName(dbPath_).toStdString());
    const mervane::jet::TableDef table = file.load_table("Orders");
    file.for_each_row(table, [&](const mervane::jet::RowView& row) {
      spoilt = row.location.page;
      return false;
    });
  }
  {
    QFile file(dbPath_);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.seek(qint64{spoilt} * 4096 + 12));
    file.write(QByteArray(52, '\xEE'));  // the row count and the row offsets
  }
  const CliResult result = repair(dbPath_);
  EXPECT_EQ(result.status, 1) << result.err.toStdString();
  EXPECT_TRUE(result.out.contains(QStringLiteral("The database was damaged."))) << result.out.toStdString();
  EXPECT_TRUE(result.err.contains(QStringLiteral("mervane-cli repair: the database was repaired with losses: ")))
      << result.err.toStdString();
  EXPECT_FALSE(databaseUnchanged());
}

TEST_F(CliRepair, CompactsTheDatabaseAndPrintsTheReport) {
  buildDatabase();
  const QString reference = root_->filePath(QStringLiteral("reference.mdb"));
  ASSERT_TRUE(QFile::copy(dbPath_, reference));

  const CliResult result = repair(dbPath_);

  EXPECT_EQ(result.status, 0) << result.err.toStdString();
  const QStringList lines = result.out.split(QLatin1Char('\n'));
  ASSERT_EQ(lines.size(), 7) << result.out.toStdString();  // six lines and the final line end
  EXPECT_EQ(lines[0], dbPath_);
  // On a terminal the numbers line up with blanks, not the window's tabs.
  EXPECT_EQ(lines[2], QStringLiteral("Original File Size      ") +
                          QLocale(QLocale::English).toString(QFileInfo(reference).size()).leftJustified(11));
  EXPECT_TRUE(lines[5].startsWith(QStringLiteral("Compression Percentage  ")));
  EXPECT_EQ(lines[3].indexOf(QRegularExpression(QStringLiteral("[0-9]"))), 24);
  EXPECT_EQ(jsDump(dbPath_), jsDump(reference));
  EXPECT_LT(QFileInfo(dbPath_).size(), QFileInfo(reference).size());
  EXPECT_TRUE(QDir(workFolder_).isEmpty());
}

TEST_F(CliRepair, TakesPathsRelativeToTheCurrentFolder) {
  buildDatabase();
  const QDir here(QFileInfo(dbPath_).absolutePath());
  const CliResult result =
      runCli({QStringLiteral("repair"), QFileInfo(dbPath_).fileName(), QStringLiteral("--work-folder"),
              here.relativeFilePath(workFolder_)},
             here.path());
  EXPECT_EQ(result.status, 0) << result.err.toStdString();
  EXPECT_TRUE(result.out.startsWith(dbPath_ + QStringLiteral("\n"))) << result.out.toStdString();
  EXPECT_TRUE(QDir(workFolder_).isEmpty());
}

TEST_F(CliRepair, CompactsACorpusDatabase) {
  const QString source = corpusDatabase(QStringLiteral("jet3/delTestV1997.mdb"));
  if (!QFile::exists(source)) GTEST_SKIP() << "the corpus (../shared/corpus) is not here";
  ASSERT_TRUE(QFile::copy(source, dbPath_));
  QFile::setPermissions(dbPath_, QFile::ReadOwner | QFile::WriteOwner);
  const CliResult result = repair(dbPath_);
  EXPECT_EQ(result.status, 0) << result.err.toStdString();
  EXPECT_TRUE(result.out.startsWith(dbPath_ + QStringLiteral("\n\nOriginal File Size")));
  EXPECT_EQ(mdbToolsDump(dbPath_), mdbToolsDump(source));
}

// An ACE file (attachments, multi-valued fields, an append-only memo's
// history in hidden flat tables) goes through the whole run under its
// .accdb name; its copies in the work folder take "NEW" and "BAK" for the
// name's last three characters, as a .mdb's do, and are gone at the end.
TEST_F(CliRepair, CompactsAnAceDatabase) {
  const QString source = corpusDatabase(QStringLiteral("ace/complexDataTestV2010.accdb"));
  if (!QFile::exists(source)) GTEST_SKIP() << "the corpus (../shared/corpus) is not here";
  const QString database = data(QStringLiteral("Shop.accdb"));
  ASSERT_TRUE(QFile::copy(source, database));
  QFile::setPermissions(database, QFile::ReadOwner | QFile::WriteOwner);
  const CliResult result = repair(database);
  EXPECT_EQ(result.status, 0) << result.err.toStdString();
  EXPECT_TRUE(result.out.startsWith(database + QStringLiteral("\n\nOriginal File Size"))) << result.out.toStdString();
  EXPECT_EQ(mdbToolsDump(database), mdbToolsDump(source));
  EXPECT_EQ(jsDump(database), jsDump(source));
  EXPECT_TRUE(QDir(workFolder_).isEmpty());
  QFile file(database);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray header = file.read(0x15);
  EXPECT_EQ(header.mid(4, 15), QByteArray("Standard ACE DB"));
  EXPECT_EQ(header.at(0x14), 3) << "an Access 2010 file stays one";
}

TEST_F(CliRepair, LockedDatabaseFailsWithTheProbeText) {
  buildDatabase();
  OpenFileHolder holder(dbPath_);
  const CliResult result = repair(dbPath_);
  EXPECT_NE(result.status, 0);
  EXPECT_TRUE(result.out.isEmpty());
  EXPECT_TRUE(result.err.contains(QStringLiteral(
      "Database is currently being accessed by another application.  \n"
      "The Repair/Compact utility needs exclusive access to the database to continue.")))
      << result.err.toStdString();
  EXPECT_TRUE(databaseUnchanged());
  EXPECT_TRUE(QDir(workFolder_).isEmpty());
}

// The selection checks refuse before anything is touched.
struct RefusalCase {
  const char* name;
  const char* database;  // relative to the data folder
  const char* workFolder;  // relative to the temporary folder
  const char* message;
};

class CliRefusal : public CliRepair, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(CliRefusal, ExitsNonZeroWithTheBoxText) {
  const RefusalCase& c = GetParam();
  buildDatabase();
  const CliResult result =
      runCli({QStringLiteral("repair"), data(QString::fromUtf8(c.database)), QStringLiteral("--work-folder"),
              root_->filePath(QString::fromUtf8(c.workFolder))});
  EXPECT_EQ(result.status, 2);
  EXPECT_TRUE(result.err.contains(QString::fromUtf8(c.message))) << result.err.toStdString();
  EXPECT_TRUE(databaseUnchanged());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliRefusal,
    ::testing::Values(RefusalCase{"NotADatabase", "Shop.txt", "work", "This is not a database."},
                      RefusalCase{"NoSuchDatabase", "Gone.mdb", "work",
                                  "Database cannot be found at this location."},
                      RefusalCase{"NoSuchWorkFolder", "Shop.mdb", "nope",
                                  "There is no folder at this location."}),
    [](const ::testing::TestParamInfo<RefusalCase>& param) { return std::string(param.param.name); });

// The one end of the run without a box, a drive that cannot be measured,
// still says why on the command line (here statfs fails with EIO).
TEST_F(CliRepair, AFailedDiskSpaceQuerySaysWhy) {
  const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
  if (strace.isEmpty()) GTEST_SKIP() << "strace is not installed: no way to make statfs fail";
  buildDatabase();
  QProcess process;
  process.start(strace, {QStringLiteral("-f"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                         QStringLiteral("-e"), QStringLiteral("trace=statfs"), QStringLiteral("-e"),
                         QStringLiteral("inject=statfs:error=EIO"), QStringLiteral(MERVANE_CLI_EXE),
                         QStringLiteral("repair"), dbPath_, QStringLiteral("--work-folder"), workFolder_});
  ASSERT_TRUE(process.waitForFinished(120000));
  const QString err = QString::fromUtf8(process.readAllStandardError());
  if (err.contains(QStringLiteral("PTRACE"))) GTEST_SKIP() << "strace may not trace here: " << err.toStdString();
  EXPECT_NE(process.exitCode(), 0);
  EXPECT_TRUE(err.contains(QStringLiteral("mervane-cli repair: Could not measure the free space of \"%1\": "
                                          "Input/output error.")
                               .arg(workFolder_)))
      << err.toStdString();
  EXPECT_TRUE(databaseUnchanged());
  EXPECT_TRUE(QDir(workFolder_).isEmpty());
}

// Run by an ordinary user, the probe names the real reason instead of
// blaming another program: a read-only database, and a database of another
// owner, which the run could not give its compacted copy.
class CliAsAnotherUser : public CliRepair {
 protected:
  static constexpr uid_t kRunner = 54331;
  static constexpr gid_t kRunnerGroup = 54332;
  static constexpr uid_t kOwner = 54333;
  static constexpr gid_t kOwnerGroup = 54334;

  bool otherUsersReachTheFolders() const override { return true; }

  void SetUp() override {
    CliRepair::SetUp();
    if (::geteuid() != 0) GTEST_SKIP() << "running the repair as another user needs root";
    buildDatabase();
    for (const QString& folder : {root_->path(), dataFolder_, workFolder_})
      ::chmod(QFile::encodeName(folder).constData(), 0777);
    // The build tree may lie under a home folder the runner cannot enter.
    program_ = root_->filePath(QStringLiteral("mervane-cli"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(MERVANE_CLI_EXE), program_));
    ::chmod(QFile::encodeName(program_).constData(), 0755);
    // The program that mervane-cli hands a repair over to, beside it.
    const QString repairProgram = QStringLiteral(MERVANE_CLI_EXE "-repair");
    if (QFile::exists(repairProgram)) {
      ASSERT_TRUE(QFile::copy(repairProgram, program_ + QStringLiteral("-repair")));
      ::chmod(QFile::encodeName(program_ + QStringLiteral("-repair")).constData(), 0755);
    }
  }
  void giveDatabase(uid_t owner, mode_t mode, gid_t group = kRunnerGroup) {
    const QByteArray db = QFile::encodeName(dbPath_);
    ASSERT_EQ(::chown(db.constData(), owner, group), 0);
    ASSERT_EQ(::chmod(db.constData(), mode), 0);
  }
  CliResult repairAsRunner() {
    return runCli({QStringLiteral("repair"), dbPath_, QStringLiteral("--work-folder"), workFolder_}, QString(),
                  RunAs{kRunner, kRunnerGroup, true, program_});
  }

  QString program_;
};

TEST_F(CliAsAnotherUser, ReadOnlyDatabaseIsCalledReadOnly) {
  giveDatabase(kRunner, 0444);
  const CliResult result = repairAsRunner();
  EXPECT_EQ(result.status, 2);
  EXPECT_TRUE(result.err.contains(QStringLiteral("\"%1\" is read-only, so it cannot be replaced by its "
                                                 "compacted copy.").arg(dbPath_)))
      << result.err.toStdString();
  EXPECT_FALSE(result.err.contains(QStringLiteral("another application")));
  EXPECT_TRUE(databaseUnchanged());
  EXPECT_TRUE(QDir(workFolder_).isEmpty());
}

// The probe cannot see another user's programs in /proc; the system still
// tells the owner of the file whether anyone else has it open.
TEST_F(CliAsAnotherUser, AProgramOfAnotherUserWritingTheDatabaseIsSeen) {
  giveDatabase(kRunner, 0666);
  testing_support::LockHolder writer(dbPath_, testing_support::LockKind::None,
                                     {true, kOwner, kOwnerGroup, true});
  const CliResult result = repairAsRunner();
  EXPECT_EQ(result.status, 2);
  EXPECT_TRUE(result.err.contains(QStringLiteral("Database is currently being accessed by another application.")))
      << result.err.toStdString();
  EXPECT_TRUE(result.err.contains(QStringLiteral("is open in another program, one of another user.")));
  EXPECT_TRUE(databaseUnchanged());
  EXPECT_TRUE(QDir(workFolder_).isEmpty());
}

// Another owner's database: the system will not say who else has it open,
// and other users' programs are hidden. The run is refused, and says why.
TEST_F(CliAsAnotherUser, ADatabaseNoOneCanVouchForIsRefused) {
  giveDatabase(kOwner, 0666);
  const CliResult result = repairAsRunner();
  EXPECT_EQ(result.status, 2);
  EXPECT_TRUE(result.err.contains(
      QStringLiteral("Could not make sure that no other program has the database '%1' open").arg(dbPath_)))
      << result.err.toStdString();
  EXPECT_FALSE(result.err.contains(QStringLiteral("another application")));
  EXPECT_TRUE(databaseUnchanged());
  EXPECT_TRUE(QDir(workFolder_).isEmpty());
}

// The runner's own file, but of a group the runner is not in: its compacted
// copy could not keep that group, so the database is not taken over.
TEST_F(CliAsAnotherUser, ADatabaseOfAGroupTheRunnerIsNotInKeepsItsGroup) {
  giveDatabase(kRunner, 0660, kOwnerGroup);
  const CliResult result = repairAsRunner();
  EXPECT_EQ(result.status, 2);
  EXPECT_TRUE(result.err.contains(QStringLiteral("\"%1\" belongs to user %2 and group %3.")
                                      .arg(dbPath_)
                                      .arg(kRunner)
                                      .arg(kOwnerGroup)))
      << result.err.toStdString();
  EXPECT_TRUE(databaseUnchanged());
  struct stat st {};
  ::stat(QFile::encodeName(dbPath_).constData(), &st);
  EXPECT_EQ(st.st_gid, kOwnerGroup);
  EXPECT_TRUE(QDir(workFolder_).isEmpty());
}

TEST(CliRepairUsage, WithoutAWorkFolderIsAUsageError) {
  const CliResult result = runCli({QStringLiteral("repair"), QStringLiteral("/tmp/x.mdb")});
  EXPECT_EQ(result.status, 64);
  EXPECT_TRUE(result.err.startsWith(QStringLiteral("usage: mervane-cli repair DB --work-folder DIR")));
}

}  // namespace
}  // namespace engine_testing
