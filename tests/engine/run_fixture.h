#pragma once
// Shared pieces of the run's tests: a database built by the project's own
// builder (or copied from the corpus) in a temporary folder on disk, a work
// folder beside it, the shared state, a scripted UI whose yields can run a
// step of the test (as another handler would during the run's yields), a
// second process that holds a file open, checksums, and the independent
// readers.

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/RepairCompactDatabase.h"
#include "sampledb/database_builder.h"
#include "sampledb/sample_description.h"
#include "platform/scripted_ui.h"
#include "tests/platform/lock_holder.h"
#include "tests/platform/test_support.h"
#include "engine/db_compact_state.h"

namespace engine_testing {

inline QByteArray sha256(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return QByteArray("<missing>");
  return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
}

inline void writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw std::runtime_error("cannot write test file");
  file.write(bytes);
}

inline QByteArray readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Writes a bloated sample database of about `bytes` bytes: rewritten long
// values, and, when asked, deleted rows and a dropped table. Those a run
// finds recoverable, and then keeps its backup (tested on their own).
inline void buildSampleDatabase(const QString& path, std::uint64_t bytes = 200 * 1024,
                                mervane::jet::JetVersion version = mervane::jet::JetVersion::Jet4,
                                bool withDeletedRows = false) {
  using namespace mervane::jet::sampledb;
  DatabaseSpec spec = sample_spec(version, bytes, 11, true);
  if (!withDeletedRows) {
    std::erase_if(spec.tables, [](const TableSpec& t) { return t.dropped; });
    for (TableSpec& t : spec.tables) t.delete_share = 0;
  }
  build_database(spec, QFile::encodeName(path).toStdString());
}

inline QString corpusDatabase(const QString& relative) {
  return QStringLiteral(MERVANE_CORPUS_DIR "/") + relative;
}

// Standard output of a program, or a marker text when it cannot run.
inline QString toolOutput(const QString& program, const QStringList& args, int* status = nullptr) {
  QProcess process;
  process.start(program, args);
  if (!process.waitForFinished(60000)) return QStringLiteral("<%1 did not run>").arg(program);
  if (status != nullptr) *status = process.exitCode();
  return QString::fromUtf8(process.readAllStandardOutput());
}

// Every user table with its rows as the npm reader mdb-reader sees them.
inline QString jsDump(const QString& database) {
  return toolOutput(QStringLiteral("node"),
                    {QStringLiteral(MERVANE_JS_DIR "/dump.mjs"), database});
}

// mdbtools' view of every user table: its name and its rows as CSV.
inline QString mdbToolsDump(const QString& database) {
  QString dump;
  const QStringList tables = toolOutput(QStringLiteral("mdb-tables"), {QStringLiteral("-1"), database})
                                 .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  for (const QString& table : tables)
    dump += table + QLatin1Char('\n') + toolOutput(QStringLiteral("mdb-export"), {database, table});
  return dump;
}

// A second real process that holds `path` open (read-only, no lock) until
// the object goes away, as another application with the database open does.
class OpenFileHolder : public testing_support::LockHolder {
 public:
  explicit OpenFileHolder(const QString& path)
      : LockHolder(path, testing_support::LockKind::None) {}
};

// A tmpfs of `size` mounted on a temporary folder for the life of the
// object: a volume root the run may pick, or a small drive that fills.
class TmpfsRoot {
 public:
  explicit TmpfsRoot(const QString& folder, const QByteArray& size = "16m")
      : folder_(QFile::encodeName(folder)) {
    QDir().mkpath(folder);
    mounted_ = ::mount("tmpfs", folder_.constData(), "tmpfs", 0, ("size=" + size).constData()) == 0;
  }
  ~TmpfsRoot() {
    if (mounted_) ::umount2(folder_.constData(), MNT_DETACH);
  }
  TmpfsRoot(const TmpfsRoot&) = delete;
  TmpfsRoot& operator=(const TmpfsRoot&) = delete;
  bool mounted() const { return mounted_; }

 private:
  QByteArray folder_;
  bool mounted_ = false;
};

// The scripted UI whose yields also run `onYield`: what another event
// handler might do while the run yields.
class YieldingUi : public platform::ScriptedUi {
 public:
  std::function<void()> onYield;
  void yield() override {
    platform::ScriptedUi::yield();
    if (onYield) onYield();
  }
};

// A database "Shop.mdb" in <temp>/data, a work folder <temp>/work, the
// shared state pointing at both (the work folder as the selection checks
// leave it, without a final separator) and a YieldingUi installed.
class RunFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    if (otherUsersReachTheFolders()) {
      root_ = testing_support::makeTempDirOtherUsersReach();
      ASSERT_TRUE(root_) << "no folder that another user can reach (/var/tmp, /tmp)";
    } else {
      QDir().mkpath(QStringLiteral(MERVANE_BINARY_DIR "/test-tmp"));
      root_ = std::make_unique<QTemporaryDir>(QStringLiteral(MERVANE_BINARY_DIR "/test-tmp/g-XXXXXX"));
    }
    ASSERT_TRUE(root_->isValid());
    dataFolder_ = root_->filePath(QStringLiteral("data"));
    workFolder_ = root_->filePath(QStringLiteral("work"));
    QDir().mkpath(dataFolder_);
    QDir().mkpath(workFolder_);
    dbPath_ = dataFolder_ + QStringLiteral("/Shop.mdb");
    state_.objDFInfo = std::make_unique<clsDFInfo>();
    state_.strDBPath = dbPath_;
    state_.strWorkFolder = workFolder_;
    auto ui = std::make_unique<YieldingUi>();
    ui_ = ui.get();
    previousUi_ = platform::setUi(std::move(ui));
  }

  // A fixture whose tests run a step as another user says so: its folders
  // are then made where that user can reach them.
  virtual bool otherUsersReachTheFolders() const { return false; }

  void TearDown() override {
    EXPECT_EQ(ui_->pendingBoxes(), 0) << "a queued box was never shown";
    EXPECT_EQ(ui_->pendingBrowses(), 0) << "a queued folder was never asked for";
    EXPECT_FALSE(ui_->busy()) << "the busy cursor was left on";
    platform::setUi(std::move(previousUi_));
  }

  void buildDatabase(std::uint64_t bytes = 200 * 1024) {
    buildSampleDatabase(dbPath_, bytes);
    originalSha_ = sha256(dbPath_);
  }

  bool runRepair() {
    return RepairCompactDatabase(state_, [this](const QString& text) { results_ = text; });
  }

  QString work(const QString& name) const { return workFolder_ + QLatin1Char('/') + name; }
  QString data(const QString& name) const { return dataFolder_ + QLatin1Char('/') + name; }
  bool exists(const QString& path) const { return QFile::exists(path); }
  bool databaseUnchanged() const { return sha256(dbPath_) == originalSha_; }

  std::unique_ptr<QTemporaryDir> root_;
  QString dataFolder_, workFolder_, dbPath_;
  QByteArray originalSha_;
  DBCompactState state_;
  YieldingUi* ui_ = nullptr;
  std::unique_ptr<platform::Ui> previousUi_;
  QString results_;
};

}  // namespace engine_testing
