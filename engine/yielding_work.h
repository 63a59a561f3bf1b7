#pragma once
// A long step of the run (a copy, the compaction) done on a thread of its
// own while the calling thread keeps the window alive: every
// kYieldInterval it shows how far the step got (Ui::showProgress) and
// yields through the UI seam, so that the window repaints and answers. The
// caller waits for the step; its handlers' guards keep a second run and the
// exit sequence out meanwhile. When the step ends, the progress showing ends
// with it.
//
//   bool copied = false;
//   engine::RunYielding([&](const engine::WorkProgress& progress) {
//     platform::CopyProgressScope tell(progress);
//     copied = platform::copyFile(from, to, false);
//   });
//
// What the step throws is thrown again on the calling thread. The step must
// not touch the UI: only the calling thread does.

#include <chrono>
#include <cstdint>
#include <functional>

namespace engine {

inline constexpr std::chrono::milliseconds kYieldInterval{200};

// Where a step tells how far it got: `done` of `total`. Safe to call from
// the step's thread.
using WorkProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

void RunYielding(const std::function<void(const WorkProgress& progress)>& step);

}  // namespace engine
