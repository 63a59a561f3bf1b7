// The backup copy beside the compaction: the copy starts only once the
// compaction holds the database and then runs alongside it; a compaction
// that never holds the database gets the copy after it when it succeeded
// and none when it failed; each side's failure is kept for the run.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "engine/backup_beside_compaction.h"
#include "platform/files.h"

namespace {

using engine::BackUpBesideCompaction;
using engine::WorkProgress;

// Waits up to `limit` for `flag`; false when it never came.
bool waitFor(const std::atomic<bool>& flag, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!flag && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return flag;
}

TEST(BackupBesideCompaction, TheCopyStartsOnceTheDatabaseIsHeldAndRunsAlongside) {
  std::atomic<bool> held{false};
  std::atomic<bool> copying{false};
  bool copyStartedBeforeHeld = false;
  bool copyRanAlongside = false;

  const auto done = BackUpBesideCompaction(
      [&](const WorkProgress&) {
        copyStartedBeforeHeld = !held;
        copying = true;
        return platform::CopyResult::done();
      },
      [&](const WorkProgress&, const std::function<void()>& sourceHeld) {
        EXPECT_FALSE(waitFor(copying, std::chrono::milliseconds(200))) << "the copy must wait for the hold";
        held = true;
        sourceHeld();
        copyRanAlongside = waitFor(copying);  // the compaction is still running
      },
      {});

  EXPECT_FALSE(copyStartedBeforeHeld);
  EXPECT_TRUE(copyRanAlongside);
  EXPECT_TRUE(done.copyStarted && done.copied);
  EXPECT_FALSE(done.copyThrew || done.compactionFailure);
}

TEST(BackupBesideCompaction, ACompactionThatNeverHoldsTheDatabaseGetsNoCopyBesideIt) {
  int copies = 0;
  const auto copy = [&](const WorkProgress&) {
    ++copies;
    return platform::CopyResult::done();
  };

  const auto failed = BackUpBesideCompaction(
      copy, [](const WorkProgress&, const std::function<void()>&) { throw std::runtime_error("in use"); }, {});
  EXPECT_FALSE(failed.copyStarted) << "nothing to back up for a compaction that never started";
  EXPECT_TRUE(failed.compactionFailure);
  EXPECT_EQ(copies, 0);

  const auto succeeded = BackUpBesideCompaction(copy, [](const WorkProgress&, const std::function<void()>&) {}, {});
  EXPECT_TRUE(succeeded.copyStarted && succeeded.copied) << "a backup is never skipped";
  EXPECT_EQ(copies, 1);
}

TEST(BackupBesideCompaction, BothSidesFailuresAreKept) {
  const auto done = BackUpBesideCompaction(
      [](const WorkProgress&) {
        return platform::CopyResult::failed(ENOSPC, QStringLiteral("Could not write the copy: No space left on device."));
      },
      [](const WorkProgress&, const std::function<void()>& sourceHeld) {
        sourceHeld();
        throw std::runtime_error("disk full");
      },
      {});

  EXPECT_TRUE(done.copyStarted);
  EXPECT_FALSE(done.copied);
  EXPECT_EQ(done.copyFailure, QStringLiteral("Could not write the copy: No space left on device."));
  EXPECT_EQ(done.copyError, ENOSPC);
  EXPECT_TRUE(done.compactionFailure);
  EXPECT_FALSE(done.copyThrew);
}

TEST(BackupBesideCompaction, ProgressOfBothNeverGoesBackAndEndsWhole) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> shown;
  const WorkProgress record = [&](std::uint64_t done, std::uint64_t total) { shown.emplace_back(done, total); };

  BackUpBesideCompaction(
      [](const WorkProgress& progress) {
        progress(5, 10);
        progress(10, 10);
        return platform::CopyResult::done();
      },
      [](const WorkProgress& progress, const std::function<void()>& sourceHeld) {
        progress(1, 4);
        sourceHeld();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the copy tells meanwhile
        progress(2, 8);  // a total corrected upwards: a quarter still
        progress(8, 8);
      },
      record);

  ASSERT_FALSE(shown.empty());
  for (std::size_t i = 1; i < shown.size(); ++i) EXPECT_GE(shown[i].first, shown[i - 1].first) << i;
  EXPECT_EQ(shown.back().first, shown.back().second);
}

}  // namespace
