// CopyFileA on POSIX: the copy is built under a temporary name beside the
// destination, flushed, and renamed into place, so that the destination's
// name shows either the old file or the whole new one, never a half copy.
#include "platform/dos_attributes.h"
#include "platform/files.h"
#include "platform/posix_paths.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace platform {
namespace {

using detail::native;

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd = -1) : fd_(fd) {}
  ~FileDescriptor() { reset(); }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  bool closeChecked() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

bool copyWithReadWrite(int from, int to) {
  if (::lseek(from, 0, SEEK_SET) < 0 || ::lseek(to, 0, SEEK_SET) < 0) return false;
  if (::ftruncate(to, 0) != 0) return false;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(from, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = ::write(to, buffer + done, static_cast<size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) return false;
      done += put;
    }
  }
}

// copy_file_range lets the kernel (or the file system, with a reflink) move
// the bytes; where it cannot, the plain loop does.
bool copyBytes(int from, int to, off_t size) {
  off_t done = 0;
  while (done < size) {
    const ssize_t moved = ::copy_file_range(from, nullptr, to, nullptr,
                                            static_cast<size_t>(size - done), 0);
    if (moved < 0 && errno == EINTR) continue;
    if (moved <= 0) return copyWithReadWrite(from, to);
    done += moved;
  }
  // A file that grew while copying: the rest goes the plain way.
  char probe;
  const ssize_t more = ::pread(from, &probe, 1, done);
  return more == 0 || copyWithReadWrite(from, to);
}

bool copyDosRecord(int from, int to) {
  char buffer[256];
  const ssize_t length = ::fgetxattr(from, detail::kDosAttributeName, buffer, sizeof buffer);
  if (length < 0) return true;  // nothing recorded: the copy reads as archive, like its source
  if (::fsetxattr(to, detail::kDosAttributeName, buffer, static_cast<size_t>(length), 0) == 0)
    return true;
  // A destination without extended attributes cannot keep the record; the
  // copy is still whole, and reads there as a plain archived file.
  return errno == ENOTSUP;
}

bool syncFolder(const QString& folder) {
  FileDescriptor dir(::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return dir.valid() && ::fsync(dir.get()) == 0;
}

bool destinationRefuses(const QString& destination, const struct stat& source, bool failIfExists) {
  struct stat st {};
  if (::stat(native(destination).constData(), &st) != 0) return errno != ENOENT;
  if (failIfExists || S_ISDIR(st.st_mode)) return true;
  if (st.st_dev == source.st_dev && st.st_ino == source.st_ino) return true;  // onto itself
  if ((st.st_mode & S_IWUSR) == 0) return true;  // read-only, as Windows refuses it
  return isLockedByOtherProcess(destination);
}

}  // namespace

bool copyFile(const QString& source, const QString& destination, bool failIfExists) {
  FileDescriptor from(::open(native(source).constData(), O_RDONLY | O_CLOEXEC));
  struct stat st {};
  if (!from.valid() || ::fstat(from.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (destinationRefuses(destination, st, failIfExists)) return false;

  const QString folder = detail::folderOf(destination);
  QByteArray temporary =
      native(folder + kSep + QLatin1Char('.') + detail::lastComponent(destination)) + ".copy-XXXXXX";
  FileDescriptor to(::mkostemp(temporary.data(), O_CLOEXEC));
  if (!to.valid()) return false;

  const struct timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
  const bool written = copyBytes(from.get(), to.get(), st.st_size) &&
                       ::fchmod(to.get(), st.st_mode & 07777) == 0 &&
                       copyDosRecord(from.get(), to.get()) && ::futimens(to.get(), times) == 0 &&
                       ::fsync(to.get()) == 0;
  const bool closed = to.closeChecked();
  if (!written || !closed) {
    ::unlink(temporary.constData());
    return false;
  }
  if (failIfExists) {
    // A file that appeared under the name meanwhile is not replaced.
    if (::renameat2(AT_FDCWD, temporary.constData(), AT_FDCWD, native(destination).constData(),
                    RENAME_NOREPLACE) != 0) {
      ::unlink(temporary.constData());
      return false;
    }
    syncFolder(folder);
    return true;
  }
  if (::rename(temporary.constData(), native(destination).constData()) != 0) {
    ::unlink(temporary.constData());
    return false;
  }
  syncFolder(folder);
  return true;
}

}  // namespace platform
