// Copies made on threads that come and go, as the run's workers do: each
// answers for itself, and a thread's end leaves the process sound. On
// Windows (mingw-w64) a thread's thread_local objects are freed before
// their destructors run; when the copies kept their last failure and their
// progress per thread, every worker's end destroyed them in freed memory,
// the heap was corrupted at random, and one repair in a few crashed under
// wine. Enough threads end here that such a fault shows as a crash.
#include "platform/files.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

TEST(CopiesOnThreads, EachAnswersForItselfAndTheThreadsEndsHarmNothing) {
  const QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString source = dir.filePath(QStringLiteral("source.mdb"));
  {
    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(64 * 1024, 'x'));
  }
  constexpr int kRounds = 40;
  constexpr int kThreads = 8;
  std::atomic<int> wrong{0};
  for (int round = 0; round < kRounds; ++round) {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        const QString missing = dir.filePath(QStringLiteral("missing-%1.mdb").arg(t));
        const QString copy = dir.filePath(QStringLiteral("copy-%1-%2.mdb").arg(round).arg(t));
        const platform::CopyResult refused = platform::copyFile(missing, copy, false);
        if (refused || !refused.failure.contains(missing)) ++wrong;
        // One whole copy a round is enough to hear the progress; each
        // flushes to the disk, which is slow.
        if (t != 0) return;
        int heard = 0;
        const platform::CopyResult made =
            platform::copyFile(source, copy, false, [&heard](std::uint64_t, std::uint64_t) { ++heard; });
        if (!made || !made.failure.isEmpty() || heard == 0) ++wrong;
      });
    }
    for (std::thread& thread : threads) thread.join();
  }
  EXPECT_EQ(wrong.load(), 0) << "a copy on a thread did not answer for itself";
}

}  // namespace
