#include "engine/yielding_work.h"

#include <QEventLoop>
#include <QFutureWatcher>
#include <QObject>
#include <atomic>
#include <mutex>

#include "platform/ui.h"

namespace engine::detail {

// The latest figure the step told, kept on the step's side, and at most one
// queued call at a time that brings it to the calling thread: a compaction
// tells its progress page by page, and the event queue should hold one
// report, not thousands.
class ProgressRelay {
 public:
  explicit ProgressRelay(ProgressBar bar) : bar_(std::move(bar)) {}

  // On the step's thread.
  void report(std::uint64_t done, std::uint64_t total) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      told_ = {done, total};
    }
    if (deliveryQueued_.exchange(true)) return;
    QMetaObject::invokeMethod(&receiver_, [this] { deliver(); }, Qt::QueuedConnection);
  }

  // On the calling thread, once the step has ended: a figure still on its
  // way is dropped with the receiver.
  void end() {
    if (bar_) bar_(0, 0);
    platform::ui().showProgress(0, 0);
  }

 private:
  // On the calling thread, as the queued call arrives: the bar and the UI
  // seam both hear the latest figure. A total of 0 would end the showing,
  // which only the step's end does.
  void deliver() {
    deliveryQueued_ = false;
    std::pair<std::uint64_t, std::uint64_t> shown;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      shown = told_;
    }
    if (shown.second == 0) return;
    if (bar_) bar_(shown.first, shown.second);
    platform::ui().showProgress(shown.first, shown.second);
  }

  ProgressBar bar_;
  QObject receiver_;  // lives on the calling thread; its queued calls go when it does
  std::mutex mutex_;
  std::pair<std::uint64_t, std::uint64_t> told_{0, 0};
  std::atomic<bool> deliveryQueued_{false};
};

std::shared_ptr<ProgressRelay> makeProgressRelay(const ProgressBar& bar) {
  return std::make_shared<ProgressRelay>(bar);
}

WorkProgress reporterOf(const std::shared_ptr<ProgressRelay>& relay) {
  ProgressRelay* target = relay.get();
  return [target](std::uint64_t done, std::uint64_t total) { target->report(done, total); };
}

void serveEventsUntilFinished(const QFuture<void>& work, const std::shared_ptr<ProgressRelay>& relay) {
  QEventLoop loop;
  QFutureWatcher<void> watcher;
  QObject::connect(&watcher, &QFutureWatcher<void>::finished, &loop, &QEventLoop::quit);
  watcher.setFuture(work);
  if (!work.isFinished()) loop.exec();
  relay->end();
}

}  // namespace engine::detail
