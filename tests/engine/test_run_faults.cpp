// The window's repair/compact run under the test suite's fault plan (the
// same one the engine's and the copies' own sweeps use), on a sound and a
// damaged Jet 3 and Jet 4 database made by the builder, the work folder
// beside the database and on another volume: every read, write, kernel
// copy, flush, rename, link and space query of a clean run fails in turn,
// and then the process is killed at each of them and the run is made again.
// For every one: the database is the original, byte for byte, or the
// complete compacted result; nothing is left in either folder but what the
// run promises; a failure says what failed, and nothing is called damage.
#include "core/failure.h"
#include "core/fault_injection.h"
#include "fileutil/clsDFInfo.h"
#include "platform/files.h"
#include "jet/read/database_file.h"
#include "tests/engine/run_fixture.h"

#include <QDir>
#include <algorithm>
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

struct RunCase {
  const char* name;
  mervane::jet::JetVersion version;
  bool damaged;
  WorkFolder workFolder;
};
void PrintTo(const RunCase& c, std::ostream* out) { *out << c.name; }

// A damaged database's repair keeps its original beside the result, under
// a name with the date: the one entry of the work folder it promises.
bool isKeptOriginal(const QString& name) { return name.contains(QStringLiteral(" damaged.")); }

// Zeroes the first data page of the first user table that has rows: rows a
// repair must list as lost.
bool zeroAUserDataPage(const QString& path) {
  std::uint32_t page = 0, size = 0;
  {
    const mervane::jet::DatabaseFile db(QFile::encodeName(path).toStdString());
    size = db.pages().page_size();
    for (const mervane::jet::CatalogEntry& entry : db.tables(false)) {
      const mervane::jet::TableDef table = db.load_table_def(entry.table_page());
      const std::vector<std::uint32_t> pages = db.read_usage_map(table.owned_pages).pages;
      if (!pages.empty()) {
        page = pages.front();
        break;
      }
    }
  }
  if (page == 0) return false;
  QByteArray bytes = readAll(path);
  bytes.replace(static_cast<qsizetype>(page) * size, size, QByteArray(size, '\0'));
  writeFile(path, bytes);
  return true;
}

// What a result holds, as the engine reads it: every user table's name and
// rows. A repaired file's own bytes differ from run to run (the record of
// its losses carries the time), its rows do not.
QByteArray userRows(const QString& path) {
  QByteArray rows;
  try {
    const mervane::jet::DatabaseFile db(QFile::encodeName(path).toStdString());
    for (const mervane::jet::CatalogEntry& entry : db.tables(false)) {
      const mervane::jet::TableDef table = db.load_table_def(entry.table_page());
      rows += QByteArray::fromStdString(entry.name) + '\n';
      db.for_each_row(table, [&rows](const mervane::jet::RowView& row) {
        rows += QByteArray(reinterpret_cast<const char*>(row.bytes.data()), static_cast<qsizetype>(row.bytes.size())).toHex() + '\n';
        return true;
      });
    }
  } catch (const mervane::Failure& failure) {
    rows += "unreadable: " + QByteArray::fromStdString(failure.description());
  }
  return rows;
}

class RunFaults : public ::testing::TestWithParam<RunCase> {
 protected:
  void SetUp() override {
    QDir().mkpath(QStringLiteral(MERVANE_BINARY_DIR "/test-tmp"));
    root_ = std::make_unique<QTemporaryDir>(QStringLiteral(MERVANE_BINARY_DIR "/test-tmp/f-XXXXXX"));
    ASSERT_TRUE(root_->isValid());
    data_ = root_->filePath(QStringLiteral("data"));
    work_ = root_->filePath(QStringLiteral("work"));
    QDir().mkpath(data_);
    if (GetParam().workFolder == WorkFolder::OnAnotherVolume) {
      volume_ = std::make_unique<TmpfsRoot>(work_, "8m");
      if (!volume_->mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    }
    QDir().mkpath(work_);
    db_ = data_ + QStringLiteral("/Shop.mdb");
    buildSampleDatabase(db_, 96 * 1024, GetParam().version);
    if (GetParam().damaged) {
      ASSERT_TRUE(zeroAUserDataPage(db_));
    }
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
    compactedRows_ = userRows(db_);
    ASSERT_NE(compacted_, original_);
    ASSERT_TRUE(ui_->shown.isEmpty());
    ASSERT_EQ(report_.contains(QStringLiteral("damaged")), GetParam().damaged);
    ASSERT_EQ(workFolderPromised(), entries(work_).size() == (GetParam().damaged ? 1 : 0));
  }

  // The work folder holds what a finished run promises: nothing, or the
  // damaged original it kept.
  bool workFolderPromised() const {
    const QStringList left = entries(work_);
    if (!GetParam().damaged) return left.isEmpty();
    return left.size() == 1 && isKeptOriginal(left.front());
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
  QByteArray original_, compacted_, compactedRows_;

  // The file in place is the compacted result: its very bytes, or for a
  // repair the same rows.
  bool isTheResult(const QByteArray& bytes) const {
    if (bytes == compacted_) return true;
    return GetParam().damaged && bytes != original_ && userRows(db_) == compactedRows_;
  }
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
      EXPECT_FALSE(boxes.contains(QStringLiteral("damaged")))
          << "a fault was reported as damage: " << boxes.toStdString();
      EXPECT_EQ(report_.contains(QStringLiteral("damaged")), done && GetParam().damaged) << report_.toStdString();
      if (done) {
        EXPECT_TRUE(isTheResult(now));
        EXPECT_TRUE(workFolderPromised()) << entries(work_).join(QLatin1Char(' ')).toStdString();
      } else if (now != original_ && isTheResult(now)) {
        // Replaced, but a folder's flush failed afterwards: said so, backup kept.
        ++failedRuns;
        EXPECT_TRUE(boxes.contains(QStringLiteral("may not survive a power cut"))) << boxes.toStdString();
        EXPECT_TRUE(entries(work_).contains(QStringLiteral("SHOP.BAK")));
      } else {
        ++failedRuns;
        EXPECT_TRUE(now == original_) << "the database was changed by a failed run";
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
      EXPECT_TRUE(atKill == original_ || isTheResult(atKill)) << "the database was not whole at the kill";
      ASSERT_TRUE(run()) << shownText().toStdString();
      EXPECT_TRUE(isTheResult(readAll(db_)));
      EXPECT_EQ(entries(data_), QStringList{QStringLiteral("Shop.mdb")});
      // Nothing left but damaged originals kept: the killed run's, once it
      // had kept it, and the next run's, when it found the damage still there.
      const QStringList left = entries(work_);
      EXPECT_TRUE(std::all_of(left.begin(), left.end(), isKeptOriginal)) << left.join(QLatin1Char(' ')).toStdString();
      if (GetParam().damaged && atKill == original_) {
        EXPECT_FALSE(left.isEmpty());
      }
    }
  }
}

using mervane::jet::JetVersion;
const RunCase kCases[] = {
    {"Jet4SoundBesideTheDatabase", JetVersion::Jet4, false, WorkFolder::BesideTheDatabase},
    {"Jet3SoundOnAnotherVolume", JetVersion::Jet3, false, WorkFolder::OnAnotherVolume},
    {"Jet4DamagedOnAnotherVolume", JetVersion::Jet4, true, WorkFolder::OnAnotherVolume},
    {"Jet3DamagedBesideTheDatabase", JetVersion::Jet3, true, WorkFolder::BesideTheDatabase},
};

INSTANTIATE_TEST_SUITE_P(Databases, RunFaults, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<RunCase>& c) { return std::string(c.param.name); });

}  // namespace
