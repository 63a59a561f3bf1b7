#include "engine/backup_beside_compaction.h"

#include <algorithm>
#include <array>
#include <future>
#include <mutex>

#include "platform/files.h"

namespace engine {
namespace {

// Two steps' progress told as one figure out of kWhole: each step's share
// of it, weighted. Each step's fraction only grows (a total corrected
// upwards would otherwise move the bar back), so the figure does too.
class CombinedProgress {
 public:
  enum Part { Copy, Compaction };

  explicit CombinedProgress(const WorkProgress& whole) : whole_(whole) {}

  // The returned function keeps a pointer to this object, so the object must outlive both steps;
  // waiting for the copy before returning ensures it.
  WorkProgress part(Part which) {
    return [this, which](std::uint64_t done, std::uint64_t total) { tell(which, done, total); };
  }

 private:
  static constexpr std::uint64_t kWhole = 1'000'000;
  static constexpr std::array<double, 2> kWeight{1.0, 3.0};

  // With the copy finished and the compaction half done, the figure is (1 x 1.0 + 3 x 0.5) / 4 =
  // 0.625, told as 625,000 out of 1,000,000. A total of zero is dropped, as it gives no fraction.
  void tell(Part which, std::uint64_t done, std::uint64_t total) {
    if (!whole_ || total == 0) return;
    // Held through the call to whole_ as well, so the two threads' reports arrive one at a time
    // and in growing order.
    const std::lock_guard<std::mutex> lock(mutex_);
    const double fraction = std::min(1.0, static_cast<double>(done) / static_cast<double>(total));
    fractions_[which] = std::max(fractions_[which], fraction);
    const double weighted =
        (kWeight[Copy] * fractions_[Copy] + kWeight[Compaction] * fractions_[Compaction]) / (kWeight[Copy] + kWeight[Compaction]);
    whole_(std::min(kWhole, static_cast<std::uint64_t>(weighted * static_cast<double>(kWhole))), kWhole);
  }

  const WorkProgress& whole_;
  std::mutex mutex_;
  std::array<double, 2> fractions_{0.0, 0.0};
};

}  // namespace

BackupBesideCompaction BackUpBesideCompaction(const BackupCopy& copy, const HeldCompaction& compact,
                                             const WorkProgress& progress) {
  BackupBesideCompaction done;
  CombinedProgress combined(progress);
  const WorkProgress copyProgress = combined.part(CombinedProgress::Copy);
  std::future<void> copying;
  const auto startCopy = [&] {
    if (done.copyStarted) return;
    done.copyStarted = true;
    copying = std::async(std::launch::async, [&] {
      try {
        const platform::CopyResult copied = copy(copyProgress);
        done.copied = copied.copied;
        done.copyFailure = copied.failure;
        done.copyError = copied.error;
      } catch (...) {
        done.copyThrew = std::current_exception();
      }
    });
  };
  try {
    compact(combined.part(CombinedProgress::Compaction), startCopy);
  } catch (...) {
    done.compactionFailure = std::current_exception();
  }
  if (!done.copyStarted && !done.compactionFailure) startCopy();
  if (copying.valid()) copying.get();
  return done;
}

}  // namespace engine
