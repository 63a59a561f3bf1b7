// Whether another process holds a file locked: the POSIX backend's stand-in
// for a Windows sharing violation.
#include "platform/files.h"
#include "platform/posix_paths.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {
namespace {

// A byte-range lock (traditional fcntl or open-file-description) on any part
// of the file that a whole-file write lock of a new description would meet.
bool hasRangeLock(int fd) {
  struct flock probe {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  probe.l_start = 0;
  probe.l_len = 0;  // to the end, however long the file grows
  if (::fcntl(fd, F_OFD_GETLK, &probe) != 0) return false;
  return probe.l_type != F_UNLCK;
}

// A flock lock, shared or exclusive, held through another description.
bool hasFlockLock(int fd) {
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    ::flock(fd, LOCK_UN);
    return false;
  }
  return errno == EWOULDBLOCK;
}

}  // namespace

bool isLockedByOtherProcess(const QString& path) {
  const int fd = ::open(detail::native(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  const bool locked = hasRangeLock(fd) || hasFlockLock(fd);
  ::close(fd);
  return locked;
}

}  // namespace platform
