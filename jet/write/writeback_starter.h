#pragma once
// Starts the disk writeback of a file that is being written, on a thread of
// its own. Starting writeback is only a hint to the system, but the system
// may keep the caller waiting in it: while another file's flush had the
// disk, Linux held the compaction in sync_file_range for most of a second
// at a time. The writer asks and goes on; requests made while one is under
// way fold into the next, which covers everything written by then.

#include <condition_variable>
#include <mutex>
#include <thread>

#include "jet/os/file.h"

namespace mervane::jet {

class WritebackStarter {
 public:
  // REQUIRES: `file` outlives this object, or stop() is called before the
  // file is closed.
  explicit WritebackStarter(os::File& file) : file_(file) {}
  ~WritebackStarter() { stop(); }
  WritebackStarter(const WritebackStarter&) = delete;
  WritebackStarter& operator=(const WritebackStarter&) = delete;

  // Asks for writeback of everything written so far; never waits for the
  // disk. The thread starts at the first request.
  void request();
  // Waits for the request under way, if any, and ends the thread; later
  // requests start it again.
  void stop();

 private:
  void serve();

  os::File& file_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool pending_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace mervane::jet
