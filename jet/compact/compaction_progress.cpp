/*
 * Turns the page counts of a compaction's phases into one running figure and total for a callback.
 * Each phase sets its start and size on a common scale, advance moves within it, and finish jumps
 * to the end. One mutex guards this state and stays locked during the callback, which therefore
 * must not call the meter.
 */
#include "jet/compact/compaction_progress.h"

#include <algorithm>

namespace mervane::jet {

CompactionMeter::CompactionMeter(const CompactionProgress& report, std::uint64_t source_pages)
    : report_(report), source_pages_(source_pages), result_pages_(source_pages) {}

void CompactionMeter::start(Phase phase, std::uint64_t result_pages) {
  const std::lock_guard<std::mutex> lock(mutex_);
  switch (phase) {
    case Phase::Check:
      phase_start_ = 0;
      phase_pages_ = source_pages_;
      break;
    case Phase::Copy:
      phase_start_ = source_pages_;
      phase_pages_ = source_pages_;
      break;
    case Phase::CheckAndCopy:
      phase_start_ = 0;
      phase_pages_ = 2 * source_pages_;
      break;
    case Phase::Verify:
      // With 100 source pages the total is 300 at first; a result of 80 pages makes it 280, with
      // verification starting at 200.
      result_pages_ = result_pages;
      phase_start_ = 2 * source_pages_;
      phase_pages_ = result_pages_;
      break;
  }
  phase_done_ = 0;
  report();
}

void CompactionMeter::advance(std::uint64_t pages) {
  const std::lock_guard<std::mutex> lock(mutex_);
  const std::uint64_t before = phase_done_;
  phase_done_ = std::min(phase_pages_, phase_done_ + pages);
  if (phase_done_ != before) report();
}

void CompactionMeter::finish() {
  const std::lock_guard<std::mutex> lock(mutex_);
  phase_start_ = 2 * source_pages_ + result_pages_;
  phase_pages_ = 0;
  phase_done_ = 0;
  report();
}

void CompactionMeter::report() {
  if (!report_) return;
  const std::uint64_t total = 2 * source_pages_ + result_pages_;
  // A result larger than its estimate moves the total, never `done` back.
  reported_ = std::min(total, std::max(reported_, phase_start_ + phase_done_));
  report_(reported_, total);
}

}  // namespace mervane::jet
