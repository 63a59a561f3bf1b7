// The window's repair/compact run under the test suite's fault plan (the
// same one the engine's and the copies' own sweeps use), the work folder
// beside the database and on another volume: every read, write, kernel
// copy, flush, rename, link and space query of a clean run fails in turn,
// and then the process is killed at each of them and the run is made again.
// For every one: the database is the original, byte for byte, or the
// complete compacted result; nothing is left in either folder but what the
// run promises; a failure says what failed, and nothing is called damage.
#include "core/fault_injection.h"
#include "fileutil/clsDFInfo.h"
#include "platform/files.h"
#include "tests/engine/run_fixture.h"

#include <QDir>
#include <map>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using mervane::faults::Call;
using mervane::faults::Effect;
using mervane::faults::FaultScope;
using mervane::faults::Plan;
using namespace engine_testing;

const Call kCalls[] = {Call::Read, Call::Write, Call::Flush, Call::Rename, Call::Link, Call::Copy, Call::Space};

// Answers every box as the run's cautious user would (No to trying again,
// Cancel to picking another folder) and keeps them.
class AnsweringUi : public platform::ScriptedUi {
 public:
  int messageBox(const platform::MessageBox& box) override {
    shown.append(box);
    if (box.buttons == platform::Buttons::YesNo) return platform::kNo;
    if (box.buttons == platform::Buttons::OKCancel || box.buttons == platform::Buttons::RetryCancel)
      return platform::kCancel;
    return platform::kOK;
  }
  QList<platform::MessageBox> shown;
};

QStringList entries(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

enum class WorkFolder { BesideTheDatabase, OnAnotherVolume };

class RunFaults : public ::testing::TestWithParam<WorkFolder> {
 protected:
  void SetUp() override {
    QDir().mkpath(QStringLiteral(MERVANE_BINARY_DIR "/test-tmp"));
    root_ = std::make_unique<QTemporaryDir>(QStringLiteral(MERVANE_BINARY_DIR "/test-tmp/f-XXXXXX"));
    ASSERT_TRUE(root_->isValid());
    data_ = root_->filePath(QStringLiteral("data"));
    work_ = root_->filePath(QStringLiteral("work"));
    QDir().mkpath(data_);
    if (GetParam() == WorkFolder::OnAnotherVolume) {
      volume_ = std::make_unique<TmpfsRoot>(work_, "8m");
      if (!volume_->mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    }
    QDir().mkpath(work_);
    db_ = data_ + QStringLiteral("/Shop.mdb");
    buildSampleDatabase(db_, 96 * 1024);
    original_ = readAll(db_);
    auto ui = std::make_unique<AnsweringUi>();
    ui_ = ui.get();
    previousUi_ = platform::setUi(std::move(ui));
    // The clean run: its result, and how many calls of each kind it makes.
    {
      FaultScope counting;
      ASSERT_TRUE(run());
      for (Call call : kCalls) calls_[call] = FaultScope::count(call);
    }
    compacted_ = readAll(db_);
    ASSERT_NE(compacted_, original_);
    ASSERT_TRUE(ui_->shown.isEmpty());
  }
  void TearDown() override {
    if (previousUi_) platform::setUi(std::move(previousUi_));
  }

  bool run() {
    DBCompactState state;
    state.objDFInfo = std::make_unique<clsDFInfo>();
    state.strDBPath = db_;
    state.strWorkFolder = work_;
    report_.clear();
    const bool done = RepairCompactDatabase(state, [this](const QString& text) { report_ = text; });
    diskFailed_ = state.blnDiskFailed;
    return done;
  }

  void restoreOriginal() {
    for (const QString& folder : {data_, work_})
      for (const QString& name : entries(folder)) QFile::remove(folder + QLatin1Char('/') + name);
    writeFile(db_, original_);
    ui_->shown.clear();
  }

  QString shownText() const {
    QString text;
    for (const platform::MessageBox& box : ui_->shown) text += box.text + QLatin1Char('\n');
    return text;
  }

  std::unique_ptr<QTemporaryDir> root_;
  std::unique_ptr<TmpfsRoot> volume_;
  QString data_, work_, db_;
  QByteArray original_, compacted_;
  AnsweringUi* ui_ = nullptr;
  std::unique_ptr<platform::Ui> previousUi_;
  std::map<Call, std::uint64_t> calls_;
  QString report_;
  bool diskFailed_ = false;
};

TEST_P(RunFaults, EveryFaultLeavesTheOriginalOrTheWholeResultAndSaysWhatFailed) {
  int failedRuns = 0;
  for (Call call : kCalls) {
    for (std::uint64_t n = 1; n <= calls_[call]; ++n) {
      SCOPED_TRACE(std::string(mervane::faults::call_name(call)) + " " + std::to_string(n));
      restoreOriginal();
      const int error = call == Call::Write ? ENOSPC : EIO;
      bool done = false;
      {
        // A space query fails from N on, so that its failure can be told.
        FaultScope fault({Plan{call, n, call == Call::Space, Effect::Error, error}});
        done = run();
      }
      const QByteArray now = readAll(db_);
      const QString boxes = shownText();
      EXPECT_FALSE(boxes.contains(QStringLiteral("damaged")) || report_.contains(QStringLiteral("damaged")))
          << "a fault was reported as damage: " << boxes.toStdString();
      if (done) {
        EXPECT_EQ(now, compacted_);
        EXPECT_TRUE(entries(work_).isEmpty()) << entries(work_).join(QLatin1Char(' ')).toStdString();
      } else if (now == compacted_) {
        // Replaced, but a folder's flush failed afterwards: said so, backup kept.
        ++failedRuns;
        EXPECT_TRUE(boxes.contains(QStringLiteral("may not survive a power cut"))) << boxes.toStdString();
        EXPECT_TRUE(entries(work_).contains(QStringLiteral("SHOP.BAK")));
      } else {
        ++failedRuns;
        EXPECT_EQ(now, original_) << "the database was changed by a failed run";
        EXPECT_FALSE(boxes.isEmpty() && call != Call::Space) << "a failed run said nothing";
        EXPECT_TRUE(entries(work_).isEmpty()) << entries(work_).join(QLatin1Char(' ')).toStdString();
      }
      EXPECT_EQ(entries(data_), QStringList{QStringLiteral("Shop.mdb")});
    }
  }
  EXPECT_GT(failedRuns, 0);
}

// Killed at each call (in a child process), then run again: the database
// was whole at the kill, and the next run finishes and leaves nothing.
TEST_P(RunFaults, AKillAtAnyStepLeavesTheDatabaseWholeAndTheNextRunFinishesClean) {
  for (Call call : {Call::Write, Call::Flush, Call::Rename, Call::Link, Call::Copy, Call::Read}) {
    // Every read would repeat the same steps many times over: one in four.
    const std::uint64_t stride = call == Call::Read ? 4 : 1;
    for (std::uint64_t n = 1; n <= calls_[call]; n += stride) {
      SCOPED_TRACE(std::string("killed at ") + mervane::faults::call_name(call) + " " + std::to_string(n));
      restoreOriginal();
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        FaultScope kill({Plan{call, n, false, Effect::Kill, 0}});
        run();
        ::_exit(0);
      }
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      const QByteArray atKill = readAll(db_);
      EXPECT_TRUE(atKill == original_ || atKill == compacted_) << "the database was not whole at the kill";
      ASSERT_TRUE(run()) << shownText().toStdString();
      EXPECT_EQ(readAll(db_), compacted_);
      EXPECT_EQ(entries(data_), QStringList{QStringLiteral("Shop.mdb")});
      EXPECT_TRUE(entries(work_).isEmpty()) << entries(work_).join(QLatin1Char(' ')).toStdString();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(WorkFolders, RunFaults,
                         ::testing::Values(WorkFolder::BesideTheDatabase, WorkFolder::OnAnotherVolume),
                         [](const ::testing::TestParamInfo<WorkFolder>& folder) {
                           return std::string(folder.param == WorkFolder::BesideTheDatabase ? "BesideTheDatabase"
                                                                                            : "OnAnotherVolume");
                         });

}  // namespace
