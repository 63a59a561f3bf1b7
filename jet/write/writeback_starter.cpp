#include "jet/write/writeback_starter.h"

namespace mervane::jet {

void WritebackStarter::request() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    pending_ = true;
    if (!thread_.joinable()) {
      stopping_ = false;
      thread_ = std::thread([this] { serve(); });
    }
  }
  wake_.notify_one();
}

void WritebackStarter::stop() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!thread_.joinable()) return;
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
  thread_ = std::thread();
}

void WritebackStarter::serve() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return pending_ || stopping_; });
    // What is pending at the stop goes unserved: the writer flushes next.
    if (stopping_) return;
    pending_ = false;
    lock.unlock();
    file_.start_writeback();
    lock.lock();
  }
}

}  // namespace mervane::jet
