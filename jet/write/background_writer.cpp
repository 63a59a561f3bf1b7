#include "jet/write/background_writer.h"

#include <utility>

namespace mervane::jet {

namespace {
// Runs waiting at once: enough to keep the writing thread busy through the
// builder's slower stretches (index pages, long values), few enough that
// the memory held stays a few megabytes.
constexpr std::size_t kRunsQueued = 4;
// Every this many bytes written, the disk's writeback of them is started,
// so that the final sync has little left to wait for.
constexpr std::uint64_t kWritebackBytes = std::uint64_t{8} << 20;
}  // namespace

BackgroundWriter::BackgroundWriter(os::File& file) : file_(file), thread_([this] { write_runs(); }) {}

BackgroundWriter::~BackgroundWriter() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    queued_.clear();
  }
  changed_.notify_all();
  thread_.join();
}

std::error_code BackgroundWriter::write(std::uint64_t offset, std::vector<std::uint8_t>& bytes) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return error_ || queued_.size() < kRunsQueued; });
  if (error_) return error_;
  const std::size_t size = bytes.size();
  queued_.push_back(Run{offset, std::move(bytes)});
  bytes.clear();
  if (!spare_.empty()) {
    bytes = std::move(spare_.back());
    spare_.pop_back();
  }
  lock.unlock();
  // Room for a run as long as this one, so that filling it never moves it.
  bytes.reserve(size);
  changed_.notify_all();
  return {};
}

std::error_code BackgroundWriter::drain() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return error_ || (queued_.empty() && !writing_); });
  return error_;
}

void BackgroundWriter::write_runs() {
  std::uint64_t unsynced = 0;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || !queued_.empty(); });
    if (stopping_) return;
    Run run = std::move(queued_.front());
    queued_.pop_front();
    writing_ = true;
    lock.unlock();
    changed_.notify_all();  // room for the next run

    std::error_code ec;
    file_.write_at(run.offset, run.bytes.data(), run.bytes.size(), ec);
    unsynced += run.bytes.size();
    if (!ec && unsynced >= kWritebackBytes) {
      file_.start_writeback();
      unsynced = 0;
    }

    lock.lock();
    writing_ = false;
    if (ec && !error_) {
      error_ = ec;
      queued_.clear();  // nothing after a failed run is written
    }
    run.bytes.clear();
    spare_.push_back(std::move(run.bytes));
    changed_.notify_all();
  }
}

}  // namespace mervane::jet
