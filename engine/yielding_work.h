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
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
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
  // A worker of the step's own rather than the global pool's: a process
  // forked after a run (the fault tests kill such children at every step)
  // inherits the pool's idea of its threads, but not the threads.
  QThreadPool worker;
  worker.setMaxThreadCount(1);
  QFuture<detail::StepOutcome<Result>> work = QtConcurrent::run(&worker, [&step, &progress] {
    detail::StepOutcome<Result> outcome;
    try {
      outcome.result = step(progress);
    } catch (...) {
      outcome.failure = std::current_exception();
    }
    return outcome;
  });
  detail::serveEventsUntilFinished(QFuture<void>(work), relay);
  detail::StepOutcome<Result> outcome = work.result();
  if (outcome.failure) std::rethrow_exception(outcome.failure);
  return std::move(outcome.result);
}

}  // namespace engine
