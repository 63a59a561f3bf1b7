// The single-instance lock on POSIX: an open-file-description lock on a
// file in the user's runtime folder.
#include "platform/files.h"
#include "platform/instance_lock.h"

#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::detail {
namespace {

// $XDG_RUNTIME_DIR is private to the user; the temporary folder is shared,
// which is why the names carry the user id.
QString runtimeFolder() {
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty() && QFileInfo(runtime).isDir()) return runtime + kSep;
  return tempPath();
}

}  // namespace

QString instanceBaseName(const QString& programKey) {
  return runtimeFolder() + programKey + QLatin1Char('-') + QString::number(::getuid());
}

bool takeInstanceLock(const QString& lockName, std::intptr_t& handle) {
  const int fd = ::open(QFile::encodeName(lockName).constData(),
                        O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  handle = fd;
  struct stat st {};
  // A lock file that cannot be opened, or that another user planted, must not
  // keep the program from starting: this copy then runs as the first.
  if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_uid != ::geteuid()) return true;
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  // Open-file-description locks: held by this guard's descriptor, released by
  // the kernel when the process ends, however it ends.
  return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

void releaseInstanceLock(std::intptr_t handle) {
  // Closing the descriptor releases the lock; the file stays, harmless.
  if (handle >= 0) ::close(static_cast<int>(handle));
}

}  // namespace platform::detail
