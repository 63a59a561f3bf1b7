#pragma once
// Internal: an open file descriptor that closes itself, and an open that
// never waits.

#include <QByteArray>
#include <fcntl.h>
#include <unistd.h>

namespace platform::detail {

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd = -1) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }

 private:
  int fd_;
};

// open(2) with `flags` and O_CLOEXEC that returns at once even for a FIFO
// without a writer or a device that is not ready (O_NONBLOCK), which is
// then cleared again, so that reads of a regular file behave as usual.
// Callers check the kind of file before they read. -1 with errno on failure.
inline int openWithoutWaiting(const QByteArray& path, int flags) {
  const int fd = ::open(path.constData(), flags | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

}  // namespace platform::detail
