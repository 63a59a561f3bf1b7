// The copies' records of this thread (the last failure, the progress it
// hears) on threads that come and go, as the run's workers do: each thread
// keeps its own, and a thread's end leaves the process sound. On Windows a
// record that needed destroying at the thread's end was destroyed after
// its memory had been freed, and the run's worker threads corrupted the
// heap at random: repairs crashed under wine, one in a few.
#include "platform/files.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

TEST(CopyRecordsOfThreads, EachThreadKeepsItsOwnAndItsEndHarmsNothing) {
  const QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString source = dir.filePath(QStringLiteral("source.mdb"));
  {
    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(64 * 1024, 'x'));
  }
  platform::setLastCopyFailure(QStringLiteral("the test's own"));

  // Enough threads' ends that freed memory used again shows as a crash.
  constexpr int kRounds = 40;
  constexpr int kThreads = 8;
  std::atomic<int> wrong{0};
  for (int round = 0; round < kRounds; ++round) {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        const QString missing = dir.filePath(QStringLiteral("missing-%1.mdb").arg(t));
        const QString copy = dir.filePath(QStringLiteral("copy-%1-%2.mdb").arg(round).arg(t));
        if (platform::copyFile(missing, copy, false) || !platform::lastCopyFailure().contains(missing)) ++wrong;
        int heard = 0;
        const platform::CopyProgressScope tell([&heard](std::uint64_t, std::uint64_t) { ++heard; });
        // One whole copy a round is enough to hear the progress; each
        // flushes to the disk, which is slow.
        if (t == 0 && (!platform::copyFile(source, copy, false) || !platform::lastCopyFailure().isEmpty() || heard == 0))
          ++wrong;
      });
    }
    for (std::thread& thread : threads) thread.join();
  }
  EXPECT_EQ(wrong.load(), 0) << "a thread's copy did not keep its own record";
  EXPECT_EQ(platform::lastCopyFailure(), QStringLiteral("the test's own"));
}

}  // namespace
