#pragma once
// Writes runs of bytes to a file on a thread of its own, so that the thread
// that builds the pages goes on building while the system copies the last
// run into its cache and starts it towards the disk: on a large compaction
// that is a third of the copying thread's time. At most a few runs wait at
// once (the builder waits for room), so memory stays small however large
// the file. After the first error nothing more is written, and the error is
// told at the next write() or at drain().

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "jet/os/file.h"

namespace mervane::jet {

class BackgroundWriter {
 public:
  // `file` must outlive the writer and be written by no one else while the
  // writer has runs to write.
  explicit BackgroundWriter(os::File& file);
  // Stops the thread; runs not yet written are dropped.
  ~BackgroundWriter();
  BackgroundWriter(const BackgroundWriter&) = delete;
  BackgroundWriter& operator=(const BackgroundWriter&) = delete;

  // Queues `bytes` to be written at `offset` and hands back an empty buffer
  // (one already written, where there is one) for the next run. Returns
  // the first error met so far instead, having queued nothing.
  std::error_code write(std::uint64_t offset, std::vector<std::uint8_t>& bytes);
  // Waits until every run queued is written; the first error, if any.
  std::error_code drain();

 private:
  struct Run {
    std::uint64_t offset = 0;
    std::vector<std::uint8_t> bytes;
  };
  void write_runs();

  os::File& file_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Run> queued_;
  std::vector<std::vector<std::uint8_t>> spare_;  // written runs' buffers, for reuse
  bool writing_ = false;                          // a run is out of the queue, being written
  bool stopping_ = false;
  std::error_code error_;
  std::thread thread_;
};

}  // namespace mervane::jet
