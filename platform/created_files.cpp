// Files this program creates for a moment (the writability probe): where
// the file system allows, a file that never has a name; else one made
// only where nothing is and removed only while they are still what was made:
// a name someone else planted, a link or a file of their own, is never
// opened, emptied, written or deleted.
#include "core/failure.h"
#include "platform/files.h"
#include "platform/posix_paths.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

using detail::native;
using detail::throwFileError;

FileIdentity identityOf(const struct stat& st) {
  FileIdentity identity;
  identity.device = static_cast<std::uint64_t>(st.st_dev);
  identity.inode = static_cast<std::uint64_t>(st.st_ino);
  return identity;
}

// Writes the whole of `bytes`; false with errno on failure (ENOSPC for a
// write that stopped short).
bool writeAll(int fd, const QByteArray& bytes) {
  for (qsizetype done = 0; done < bytes.size();) {
    const ssize_t put = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      if (put == 0) errno = ENOSPC;
      return false;
    }
    done += put;
  }
  return true;
}

}  // namespace

CreatedFile createTextFile(const QString& path, const QString& line) {
  const QByteArray nativePath = native(path);
  // O_EXCL also refuses a symbolic link under the name, dangling or not.
  const int fd = ::open(nativePath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    const int err = errno;
    if (err == EEXIST)
      throw mervane::Failure(mervane::errnum::kFileAlreadyExists,
                             QStringLiteral("\"%1\" already exists; it was left as it is.").arg(path).toStdString());
    throwFileError(err == ENOENT ? ENOTDIR : err, path, QStringLiteral("create the file"));
  }
  struct stat st {};
  const bool identified = ::fstat(fd, &st) == 0;
  const bool written = identified && writeAll(fd, line.toLocal8Bit() + '\n');
  const int writeErr = errno;
  const bool closed = ::close(fd) == 0;
  const int closeErr = errno;
  CreatedFile created{path, identified ? identityOf(st) : FileIdentity{}};
  if (identified && written && closed) return created;
  if (identified) {
    try {
      deleteCreatedFile(created);
    } catch (const mervane::Failure&) {
      // What cannot be removed stays; the write failure is what matters.
    }
  }
  throwFileError(!written ? writeErr : closeErr, path, QStringLiteral("write the file"));
}

bool probeWithUnnamedFile(const QString& folder, const QString& line) {
#ifdef O_TMPFILE
  const int fd = ::open(native(folder).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) {
    const int err = errno;
    // Kernels and file systems without unnamed files answer one of these.
    if (err == EOPNOTSUPP || err == EISDIR || err == EINVAL) return false;
    throwFileError(err == ENOENT ? ENOTDIR : err, folder, QStringLiteral("create a file in the folder"));
  }
  const bool written = writeAll(fd, line.toLocal8Bit() + '\n');
  const int writeErr = errno;
  const bool closed = ::close(fd) == 0;
  if (written && closed) return true;
  throwFileError(!written ? writeErr : errno, folder, QStringLiteral("write a file in the folder"));
#else
  (void)folder;
  (void)line;
  return false;
#endif
}

void deleteCreatedFile(const CreatedFile& file) {
  struct stat st {};
  if (::lstat(native(file.path).constData(), &st) == 0 && !identityOf(st).sameFile(file.identity))
    throw mervane::Failure(
        mervane::errnum::kPathFileAccess,
        QStringLiteral("\"%1\" is no longer the file this program made; it was left as it is.")
            .arg(file.path)
            .toStdString());
  deleteFile(file.path);
}

}  // namespace platform
