// The copies the run relies on (the backup, copyFile; the new file put in
// a database's place, copyIntoPlace) under a fault at every read, write,
// kernel copy, flush and rename they make, by the kernel's copy and by the
// plain read-and-write loop: each either reports success with the
// destination holding exactly the source's bytes, or fails with a reason
// and leaves the destination as it was and no staged copy behind. The one
// failure that comes after the name is given (the folder's flush) says that
// the new file is in place.
#include "core/fault_injection.h"
#include "platform/files.h"
#include "tests/platform/test_support.h"

#include <QDir>
#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

using mervane::faults::Call;
using mervane::faults::Effect;
using mervane::faults::FaultScope;
using mervane::faults::Plan;
using testing_support::readFile;
using testing_support::writeFile;

struct Fault {
  Call call;
  Effect effect;
  int error;
  bool from_nth_on;
};

const Fault kFaults[] = {
    {Call::Read, Effect::Error, EIO, false},     {Call::Read, Effect::EarlyEnd, EIO, false},
    {Call::Read, Effect::ShortTransfer, EIO, true}, {Call::Write, Effect::Error, ENOSPC, false},
    {Call::Write, Effect::ShortTransfer, EIO, true}, {Call::Copy, Effect::Error, EIO, false},
    {Call::Copy, Effect::Error, ENOSPC, true},   {Call::Copy, Effect::ShortTransfer, EIO, false},
    {Call::Flush, Effect::Error, EIO, false},    {Call::Rename, Effect::Error, EIO, false},
};

enum class Operation { Backup, CopyIntoPlace };
struct Case {
  Operation operation;
  bool plain;  // the kernel's copy refused from the first call: the read-and-write loop
};
std::string nameOf(const Case& c) {
  return std::string(c.operation == Operation::Backup ? "Backup" : "CopyIntoPlace") +
         (c.plain ? "ByReadAndWrite" : "ByKernelCopy");
}
void PrintTo(const Case& c, std::ostream* out) { *out << nameOf(c); }

class CopyFaultSweep : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    dir_ = testing_support::makeDiskTempDir();
    ASSERT_TRUE(dir_->isValid());
    source_.resize(300 * 1024 + 17);
    for (char& c : source_) c = static_cast<char>(QRandomGenerator::global()->generate());
    writeFile(path("source.mdb"), source_);
  }
  QString path(const QString& name) const { return dir_->filePath(name); }
  QStringList entries() const {
    return QDir(dir_->path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
  }

  // Makes the copy with `plans`; the destination is set up afresh first.
  platform::CopyResult copy(std::vector<Plan> plans) {
    if (GetParam().operation == Operation::Backup) {
      QFile::remove(path("SOURCE.BAK"));
    } else {
      writeFile(path("target.mdb"), old_);
    }
    if (GetParam().plain) plans.push_back(Plan{Call::Copy, 1, true, Effect::Error, EINVAL});
    const FaultScope scope(std::move(plans));
    const platform::CopyResult done = GetParam().operation == Operation::Backup
                                          ? platform::copyFile(path("source.mdb"), path("SOURCE.BAK"), false)
                                          : platform::copyIntoPlace(path("source.mdb"), path("target.mdb"));
    for (const Fault& f : kFaults) counts_[static_cast<int>(f.call)] = FaultScope::count(f.call);
    return done;
  }
  QString destination() const {
    return path(GetParam().operation == Operation::Backup ? "SOURCE.BAK" : "target.mdb");
  }

  std::unique_ptr<QTemporaryDir> dir_;
  QByteArray source_;
  const QByteArray old_ = QByteArray("the old database");
  std::uint64_t counts_[mervane::faults::kCallKinds] = {};
};

TEST_P(CopyFaultSweep, EveryFaultLeavesTheWholeCopyOrTheDestinationAsItWas) {
  ASSERT_TRUE(copy({}));
  ASSERT_EQ(readFile(destination()), source_);
  std::uint64_t clean[mervane::faults::kCallKinds];
  std::copy(std::begin(counts_), std::end(counts_), clean);
  ASSERT_GT(clean[static_cast<int>(Call::Read)], 0u);  // the copy is read back
  const QStringList files = GetParam().operation == Operation::Backup
                                ? QStringList{QStringLiteral("SOURCE.BAK"), QStringLiteral("source.mdb")}
                                : QStringList{QStringLiteral("source.mdb"), QStringLiteral("target.mdb")};
  int failures = 0;
  for (const Fault& fault : kFaults) {
    if (GetParam().plain && fault.call == Call::Copy) continue;
    for (std::uint64_t n = 1; n <= clean[static_cast<int>(fault.call)]; ++n) {
      SCOPED_TRACE(std::string(mervane::faults::call_name(fault.call)) + " " + std::to_string(n) + " " +
                   std::strerror(fault.error) + (fault.effect == Effect::Error ? "" : " short/early"));
      const platform::CopyResult done = copy({Plan{fault.call, n, fault.from_nth_on, fault.effect, fault.error}});
      const QByteArray now = readFile(destination());
      if (done) {
        EXPECT_EQ(now, source_);
        EXPECT_TRUE(done.failure.isEmpty());
      } else {
        ++failures;
        const QString why = done.failure;
        EXPECT_FALSE(why.isEmpty());
        EXPECT_NE(done.error, 0) << "a fault of the system, told as such: " << why.toStdString();
        if (now == source_) {
          // Only a folder that could not be flushed after the rename.
          EXPECT_EQ(fault.call, Call::Flush);
          EXPECT_TRUE(why.contains(QStringLiteral("flushed"))) << why.toStdString();
        } else if (GetParam().operation == Operation::Backup) {
          EXPECT_FALSE(QFile::exists(destination())) << why.toStdString();
        } else {
          EXPECT_EQ(now, old_) << why.toStdString();
        }
      }
      const bool backupGone = GetParam().operation == Operation::Backup && !done && now != source_;
      EXPECT_EQ(entries(), backupGone ? QStringList{QStringLiteral("source.mdb")} : files)
          << "nothing left but the promised files";
    }
  }
  EXPECT_GT(failures, 0);
}

TEST_P(CopyFaultSweep, ASourceCutShortWhileCopiedIsNoCopy) {
  // An early end of every read after the first: as a file truncated by
  // another program while it is copied.
  EXPECT_FALSE(copy({Plan{Call::Read, 2, true, Effect::EarlyEnd, EIO}}));
  EXPECT_NE(readFile(destination()), source_);
}

INSTANTIATE_TEST_SUITE_P(Copies, CopyFaultSweep,
                         ::testing::Values(Case{Operation::Backup, false}, Case{Operation::Backup, true},
                                           Case{Operation::CopyIntoPlace, false},
                                           Case{Operation::CopyIntoPlace, true}),
                         [](const ::testing::TestParamInfo<Case>& copy) { return nameOf(copy.param); });

}  // namespace
