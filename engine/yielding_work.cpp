#include "engine/yielding_work.h"

#include <QEventLoop>
#include <QFutureWatcher>
#include <QObject>
#include <QTimer>
#include <algorithm>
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

  // On the calling thread, every kYieldInterval: until the step has told
  // its total, the figure shows nothing done.
  void tellTheSeam() {
    platform::Ui& ui = platform::ui();
    ui.showProgress(shown_.first, std::max<std::uint64_t>(shown_.second, 1));
    ui.yield();
  }

  // On the calling thread, once the step has ended.
  void end() {
    if (bar_) bar_(0, 0);
    platform::ui().showProgress(0, 0);
  }

 private:
  void deliver() {
    deliveryQueued_ = false;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      shown_ = told_;
    }
    if (bar_ && shown_.second != 0) bar_(shown_.first, shown_.second);
  }

  ProgressBar bar_;
  QObject receiver_;  // lives on the calling thread; its queued calls go when it does
  std::mutex mutex_;
  std::pair<std::uint64_t, std::uint64_t> told_{0, 0};
  std::atomic<bool> deliveryQueued_{false};
  std::pair<std::uint64_t, std::uint64_t> shown_{0, 0};  // the calling thread's copy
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
  QTimer seamTick;
  seamTick.setInterval(kYieldInterval);
  QObject::connect(&seamTick, &QTimer::timeout, &loop, [&relay] { relay->tellTheSeam(); });
  watcher.setFuture(work);
  seamTick.start();
  if (!work.isFinished()) loop.exec();
  seamTick.stop();
  relay->end();
}

}  // namespace engine::detail
