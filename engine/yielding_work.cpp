#include "engine/yielding_work.h"

#include <algorithm>
#include <future>
#include <mutex>
#include <utility>

#include "platform/ui.h"

namespace engine {
namespace {

// The latest progress the step told, handed from its thread to the caller's.
class SharedProgress {
 public:
  void set(std::uint64_t done, std::uint64_t total) {
    const std::lock_guard<std::mutex> lock(mutex_);
    latest_ = {done, total};
  }
  std::pair<std::uint64_t, std::uint64_t> get() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return latest_;
  }

 private:
  mutable std::mutex mutex_;
  std::pair<std::uint64_t, std::uint64_t> latest_{0, 0};
};

// Ends the showing of progress however the step ends.
class ProgressShowing {
 public:
  explicit ProgressShowing(platform::Ui& ui) : ui_(ui) {}
  ~ProgressShowing() { ui_.showProgress(0, 0); }
  ProgressShowing(const ProgressShowing&) = delete;
  ProgressShowing& operator=(const ProgressShowing&) = delete;

 private:
  platform::Ui& ui_;
};

}  // namespace

void RunYielding(const std::function<void(const WorkProgress& progress)>& step) {
  SharedProgress shared;
  const WorkProgress progress = [&shared](std::uint64_t done, std::uint64_t total) { shared.set(done, total); };
  platform::Ui& ui = platform::ui();
  std::future<void> finished = std::async(std::launch::async, [&step, &progress] { step(progress); });
  {
    const ProgressShowing showing(ui);
    while (finished.wait_for(kYieldInterval) != std::future_status::ready) {
      // Until the step has told its total, the bar shows nothing done.
      const auto [done, total] = shared.get();
      ui.showProgress(done, std::max<std::uint64_t>(total, 1));
      ui.yield();
    }
  }
  finished.get();
}

}  // namespace engine
