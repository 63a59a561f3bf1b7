#pragma once
// How far a compaction got, in pages: the source's pages for the check and
// for the copy, then the result's pages for the closing check, which reads
// the result back for the verification too. Until the copy has ended the
// result's size is not known; it counts as the source's size, and the
// total is corrected when it is.
//
// The reports are monotone: `done` never goes back, never passes `total`,
// and the last report has done == total. A phase that fetched fewer pages
// than it counted jumps to its end when the next phase starts; one that
// fetched more (pages read again after a jump) stops at its end.

#include <cstdint>
#include <functional>
#include <mutex>

namespace mervane::jet {

// Progress: pages done of pages to do, called every so often from inside
// the compaction, from whichever of its threads has just read pages, never
// from two at once.
using CompactionProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

// Safe to use from several threads: the compaction's threads each tell the
// pages they read, and the reports are made one at a time.
class CompactionMeter {
 public:
  // CheckAndCopy: the check and the copy side by side; Verify: the
  // closing check and the verification.
  enum class Phase { Check, Copy, CheckAndCopy, Verify };

  // `source_pages`: the page count of the source.
  CompactionMeter(const CompactionProgress& report, std::uint64_t source_pages);

  // Starts `phase`; the result's page count is known from Verify on.
  void start(Phase phase, std::uint64_t result_pages = 0);
  // `pages` more were fetched in the current phase.
  void advance(std::uint64_t pages);
  // Everything is done: reports done == total.
  void finish();

 private:
  void report();

  std::mutex mutex_;
  const CompactionProgress& report_;
  std::uint64_t source_pages_;
  std::uint64_t result_pages_;  // the source's count until the copy has ended
  std::uint64_t phase_start_ = 0;
  std::uint64_t phase_pages_ = 0;
  std::uint64_t phase_done_ = 0;
  std::uint64_t reported_ = 0;
};

}  // namespace mervane::jet
