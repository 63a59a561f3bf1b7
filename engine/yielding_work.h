#pragma once
// A long step of the run (a copy, the compaction) done on a worker thread
// while the calling thread, the user-interface thread, serves its event
// loop: the window repaints and answers, and nothing on this thread polls.
// The step's end comes back through a QFutureWatcher, its progress as
// queued calls, each when it happens; what it returns, or the exception it
// throws, travels in its future's result and reaches the caller here.
//
//   const platform::CopyResult placed = engine::RunYielding(
//       [&](const engine::WorkProgress& progress) {
//         return platform::copyIntoPlace(from, to, std::nullopt, progress);
//       },
//       showOnTheBar);
//
// `bar` and the UI seam (Ui::showProgress, for the UIs that show progress
// their own way, the command line's) hear each progress report as it
// arrives, on the calling thread, and (0, 0) when the step ends. The
// caller's handlers' guards keep a second run and the exit sequence out
// meanwhile. The step must not touch the UI: only the calling thread does.

#include <QFuture>
#include <QPromise>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <thread>
#include <type_traits>
#include <utility>

namespace engine {

// Where a step tells how far it got: `done` of `total`. Safe to call from
// the step's thread.
using WorkProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;
// Where the calling thread shows it (the window's progress bar); a total
// of 0 ends the showing.
using ProgressBar = std::function<void(std::uint64_t done, std::uint64_t total)>;

namespace detail {

// A step's answer, or the exception it threw instead.
template <typename Result>
struct StepOutcome {
  Result result{};
  std::exception_ptr failure;
};

class ProgressRelay;

// Hands the step's reports to the calling thread (ProgressRelay).
std::shared_ptr<ProgressRelay> makeProgressRelay(const ProgressBar& bar);
WorkProgress reporterOf(const std::shared_ptr<ProgressRelay>& relay);
// Serves the calling thread's event loop until `work` has finished.
void serveEventsUntilFinished(const QFuture<void>& work, const std::shared_ptr<ProgressRelay>& relay);

}  // namespace detail

template <typename Step>
auto RunYielding(Step&& step, const ProgressBar& bar = {}) {
  using Result = std::invoke_result_t<Step&, const WorkProgress&>;
  static_assert(!std::is_void_v<Result>, "the step answers with what the caller acts on");
  const std::shared_ptr<detail::ProgressRelay> relay = detail::makeProgressRelay(bar);
  const WorkProgress progress = detail::reporterOf(relay);
  // A thread of the step's own, joined before this returns. Qt's threads
  // are detached and still end (GLib's cleanup of the thread, under its
  // allocator's lock) after QThread::wait has returned: a process forked at
  // that moment (the fault tests kill such children at every step) inherits
  // the lock held and hangs at its first thread. A joined thread has ended
  // altogether, and one that serves no event loop of its own makes none.
  QPromise<void> finished;
  detail::StepOutcome<Result> outcome;
  finished.start();
  std::thread worker([&step, &progress, &outcome, &finished] {
    try {
      outcome.result = step(progress);
    } catch (...) {
      outcome.failure = std::current_exception();
    }
    finished.finish();
  });
  detail::serveEventsUntilFinished(finished.future(), relay);
  worker.join();
  if (outcome.failure) std::rethrow_exception(outcome.failure);
  return std::move(outcome.result);
}

}  // namespace engine
