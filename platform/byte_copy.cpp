#include "platform/byte_copy.h"

#include "platform/files.h"

#include "core/fault_injection.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// Progress is told after each stretch of this many bytes: often enough for
// a bar that moves, seldom enough to cost nothing beside the copy.
constexpr off_t kProgressStretch = off_t{16} << 20;

void tellProgress(const CopyProgress& progress, off_t done, off_t size) {
  if (progress) progress(static_cast<std::uint64_t>(done), static_cast<std::uint64_t>(size));
}

}  // namespace

namespace detail {
namespace {

using mervane::faults::Call;
using mervane::faults::Effect;

// read() and write() as the copy makes them, through the test suite's
// faults: an errno, half the bytes, or (for a read) an early end.
ssize_t readSome(int fd, char* buffer, size_t length) {
  if (const auto fault = mervane::faults::at(Call::Read)) {
    if (fault->effect == Effect::EarlyEnd) return 0;
    if (fault->effect == Effect::ShortTransfer) return ::read(fd, buffer, std::max<size_t>(length / 2, 1));
    errno = fault->error;
    return -1;
  }
  return ::read(fd, buffer, length);
}

ssize_t writeSome(int fd, const char* buffer, size_t length) {
  if (const auto fault = mervane::faults::at(Call::Write)) {
    if (fault->effect != Effect::Error && length > 1) return ::write(fd, buffer, length / 2);
    errno = fault->error;
    return -1;
  }
  return ::write(fd, buffer, length);
}

// `size` bytes, read from the start of `from`: a read that finds the end
// sooner is no end but a fault (the file was cut short meanwhile, or the
// disk or the network failed), since the size was measured first.
int copyWithReadWrite(int from, int to, off_t size, const CopyProgress& progress) {
  if (::lseek(from, 0, SEEK_SET) < 0 || ::lseek(to, 0, SEEK_SET) < 0) return errno;
  if (::ftruncate(to, 0) != 0) return errno;
  char buffer[1 << 16];
  off_t copied = 0;
  for (;;) {
    const ssize_t got = readSome(from, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0) return copied < size ? kCopyEndedEarly : 0;
    if ((copied + got) / kProgressStretch != copied / kProgressStretch)
      tellProgress(progress, std::min(copied + got, size), size);
    copied += got;
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = writeSome(to, buffer + done, static_cast<size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) return errno;
      if (put == 0) return ENOSPC;
      done += put;
    }
  }
}

ssize_t moveSome(int from, int to, size_t length) {
  if (const auto fault = mervane::faults::at(Call::Copy)) {
    if (fault->effect != Effect::Error && length > 1) return ::copy_file_range(from, nullptr, to, nullptr, length / 2, 0);
    errno = fault->error;
    return -1;
  }
  return ::copy_file_range(from, nullptr, to, nullptr, length, 0);
}

// Reads `length` bytes at `offset`, all of them or a failure.
int readAt(int fd, char* buffer, size_t length, off_t offset) {
  for (size_t done = 0; done < length;) {
    ssize_t got;
    if (const auto fault = mervane::faults::at(Call::Read)) {
      if (fault->effect == Effect::EarlyEnd) return kCopyEndedEarly;
      got = fault->effect == Effect::ShortTransfer ? 0 : -1;
      errno = fault->error;
      if (got == 0) return kCopyEndedEarly;
    } else {
      got = ::pread(fd, buffer + done, length - done, offset + static_cast<off_t>(done));
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0) return kCopyEndedEarly;
    done += static_cast<size_t>(got);
  }
  return 0;
}

// The copy proven whole before anyone relies on it: both files are as long
// (the source no shorter than `size`, as measured before the copy; a file
// that grew meanwhile is copied whole), and the copy, read back, holds the
// source's bytes. Compared
// byte for byte rather than through digests: as sure, and cheaper than
// hashing both.
int verifyCopy(int from, int to, off_t size) {
  struct stat source {}, copy {};
  if (::fstat(from, &source) != 0 || ::fstat(to, &copy) != 0) return errno;
  if (source.st_size < size) return kSourceChanged;
  if (copy.st_size != source.st_size) return kCopyDiffers;
  size = source.st_size;
  constexpr size_t kStretch = size_t{1} << 20;
  const auto mine = std::make_unique_for_overwrite<char[]>(kStretch);
  const auto theirs = std::make_unique_for_overwrite<char[]>(kStretch);
  for (off_t at = 0; at < size;) {
    const size_t length = static_cast<size_t>(std::min<off_t>(size - at, static_cast<off_t>(kStretch)));
    if (const int err = readAt(from, mine.get(), length, at)) return err;
    if (const int err = readAt(to, theirs.get(), length, at)) return err;
    if (std::memcmp(mine.get(), theirs.get(), length) != 0) return kCopyDiffers;
    at += static_cast<off_t>(length);
  }
  return 0;
}

int copyBytes(int from, int to, off_t size, const CopyProgress& progress) {
  off_t done = 0;
  while (done < size) {
    const ssize_t moved = moveSome(from, to, static_cast<size_t>(std::min(size - done, kProgressStretch)));
    if (moved < 0 && errno == EINTR) continue;
    if (moved < 0 && (errno == ENOSPC || errno == EDQUOT || errno == EIO)) return errno;
    if (moved <= 0) return copyWithReadWrite(from, to, size, progress);
    done += moved;
    tellProgress(progress, done, size);
  }
  // A file that grew while copying: the rest goes the plain way.
  char probe;
  const ssize_t more = ::pread(from, &probe, 1, done);
  return more == 0 ? 0 : copyWithReadWrite(from, to, size, progress);
}

}  // namespace

// copy_file_range lets the kernel (or the file system, with a reflink) move
// the bytes; where it cannot, the plain loop does. Either way the copy is
// read back and compared before it counts.
int copyContents(int from, int to, off_t size, const CopyProgress& progress) {
  if (const int err = copyBytes(from, to, size, progress)) return err;
  return verifyCopy(from, to, size);
}

QString describeCopyError(int err) {
  switch (err) {
    case kCopyEndedEarly:
      return QStringLiteral("the file ended before its length was read (it was cut short while it was copied, or "
                            "the disk or the network failed)");
    case kSourceChanged:
      return QStringLiteral("the file was cut short while it was copied");
    case kCopyDiffers:
      return QStringLiteral("the copy, read back, does not hold the bytes of the original (the disk or the network "
                            "failed)");
    default:
      return QString::fromLocal8Bit(std::strerror(err));
  }
}

CopyResult copyFailed(int err, const QString& what, const QString& path) {
  return CopyResult::failed(err, QStringLiteral("%1 \"%2\": %3.").arg(what, path, describeCopyError(err)));
}

CopyResult copyRefused(const QString& description) { return CopyResult::refused(description); }

}  // namespace detail
}  // namespace platform
