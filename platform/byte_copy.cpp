#include "platform/byte_copy.h"

#include "platform/files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace platform {
namespace {

thread_local QString lastFailure;
thread_local CopyProgress copyProgress;

// Progress is told after each stretch of this many bytes: often enough for
// a bar that moves, seldom enough to cost nothing beside the copy.
constexpr off_t kProgressStretch = off_t{16} << 20;

void tellProgress(off_t done, off_t size) {
  if (copyProgress) copyProgress(static_cast<std::uint64_t>(done), static_cast<std::uint64_t>(size));
}

}  // namespace

QString lastCopyFailure() { return lastFailure; }

CopyProgressScope::CopyProgressScope(CopyProgress progress) : previous_(std::move(copyProgress)) {
  copyProgress = std::move(progress);
}

CopyProgressScope::~CopyProgressScope() { copyProgress = std::move(previous_); }

void setLastCopyFailure(const QString& description) { lastFailure = description; }

namespace detail {
namespace {

int copyWithReadWrite(int from, int to, off_t size) {
  if (::lseek(from, 0, SEEK_SET) < 0 || ::lseek(to, 0, SEEK_SET) < 0) return errno;
  if (::ftruncate(to, 0) != 0) return errno;
  char buffer[1 << 16];
  off_t copied = 0;
  for (;;) {
    const ssize_t got = ::read(from, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0) return 0;
    if ((copied + got) / kProgressStretch != copied / kProgressStretch)
      tellProgress(std::min(copied + got, size), size);
    copied += got;
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = ::write(to, buffer + done, static_cast<size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) return errno;
      if (put == 0) return ENOSPC;
      done += put;
    }
  }
}

}  // namespace

// copy_file_range lets the kernel (or the file system, with a reflink) move
// the bytes; where it cannot, the plain loop does.
int copyContents(int from, int to, off_t size) {
  off_t done = 0;
  while (done < size) {
    const ssize_t moved = ::copy_file_range(from, nullptr, to, nullptr,
                                            static_cast<size_t>(std::min(size - done, kProgressStretch)), 0);
    if (moved < 0 && errno == EINTR) continue;
    if (moved < 0 && (errno == ENOSPC || errno == EDQUOT || errno == EIO)) return errno;
    if (moved <= 0) return copyWithReadWrite(from, to, size);
    done += moved;
    tellProgress(done, size);
  }
  // A file that grew while copying: the rest goes the plain way.
  char probe;
  const ssize_t more = ::pread(from, &probe, 1, done);
  return more == 0 ? 0 : copyWithReadWrite(from, to, size);
}

bool copyFailed(int err, const QString& what, const QString& path) {
  return copyRefused(QStringLiteral("%1 \"%2\": %3.")
                         .arg(what, path, QString::fromLocal8Bit(std::strerror(err))));
}

bool copyRefused(const QString& description) {
  lastFailure = description;
  return false;
}

}  // namespace detail
}  // namespace platform
