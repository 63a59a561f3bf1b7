// Attributes, lengths, deletion, folders and the one-line text file, with
// the refusals Windows makes (read-only files, files in use) kept on POSIX.
#include "core/failure.h"
#include "platform/dos_attributes.h"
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

// The bits kept in the DOS record; the rest of a caller's value is masked off. For example 0x21
// splits into archive (0x20) for the record and read-only (0x1) for the mode bits.
constexpr std::uint32_t kRecordedBits = attr::Hidden | attr::System | attr::Archive;

struct stat statOrThrow(const QString& path, const QString& action) {
  struct stat st {};
  if (::stat(native(path).constData(), &st) != 0) throwFileError(errno, path, action);
  return st;
}

[[noreturn]] void refuse(std::int32_t number, const QString& path, const QString& why) {
  throw mervane::Failure(number, QStringLiteral("\"%1\" %2").arg(path, why).toStdString());
}

// Clearing the attribute gives write permission back to the owner alone: 0664 made read-only is
// 0444, and comes back as 0644 because the group's bit is not remembered. An unchanged mode skips
// chmod, which would fail for a caller who does not own the file.
void setReadOnly(const QString& path, const struct stat& st, bool readOnly) {
  mode_t mode = st.st_mode & 07777;
  mode = readOnly ? (mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH)) : (mode | S_IWUSR);
  if (mode != (st.st_mode & 07777) && ::chmod(native(path).constData(), mode) != 0)
    throwFileError(errno, path, QStringLiteral("change the read-only attribute of"));
}

void setRecordedBits(const QString& path, const struct stat& st, std::uint32_t wanted) {
  const QByteArray nativePath = native(path);
  // A file without a record reads as archive, a folder as nothing: in that
  // case the record is not needed, and its absence is the portable form.
  const std::uint32_t implied = S_ISDIR(st.st_mode) ? 0 : attr::Archive;
  // A file given 0x20 loses its record, while a file given 0 gets a record holding 0, as without
  // one it would read as archive again. For a folder, 0 is the value that needs no record.
  if (wanted == implied) {
    if (const int err = detail::removeDosAttribute(nativePath))
      throwFileError(err, path, QStringLiteral("change the attributes of"));
    return;
  }
  const int err = detail::writeDosAttribute(nativePath, wanted);
  if (err == 0) return;
  // Without extended attributes only hidden and system cannot be kept; the
  // archive bit is bookkeeping that nothing here depends on.
  if (err == ENOTSUP && (wanted & (attr::Hidden | attr::System)) == 0) return;
  if (err == ENOTSUP)
    refuse(mervane::errnum::kPathFileAccess, path,
           QStringLiteral("is on a file system that cannot record the hidden or system "
                          "attribute. Choose a file on a disk file system."));
  throwFileError(err, path, QStringLiteral("change the attributes of"));
}

}  // namespace

std::uint32_t getAttributes(const QString& path) {
  const struct stat st = statOrThrow(path, QStringLiteral("read the attributes of"));
  return detail::attributesFrom(detail::lastComponent(path), st.st_mode,
                                detail::readDosAttribute(native(path)));
}

void setAttributes(const QString& path, std::uint32_t attributes) {
  const struct stat st = statOrThrow(path, QStringLiteral("change the attributes of"));
  // The record comes first: if it is refused, the exception leaves the permission bits untouched.
  setRecordedBits(path, st, attributes & kRecordedBits);
  setReadOnly(path, st, (attributes & attr::ReadOnly) != 0);
}

bool isSymbolicLink(const QString& path) {
  // lstat examines the name itself, so a dangling link still counts; a missing path answers false.
  struct stat st {};
  return ::lstat(native(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

std::int64_t fileLength(const QString& path) {
  const struct stat st = statOrThrow(path, QStringLiteral("read the length of"));
  return S_ISDIR(st.st_mode) ? 0 : static_cast<std::int64_t>(st.st_size);
}

void deleteFile(const QString& path) {
  struct stat st {};
  // A link is judged and removed as itself, even when its target is gone or is a folder, hence
  // lstat.
  if (::lstat(native(path).constData(), &st) != 0)
    throwFileError(errno, path, QStringLiteral("delete the file"));
  if (S_ISDIR(st.st_mode))
    refuse(mervane::errnum::kPathFileAccess, path,
           QStringLiteral("is a folder, not a file; it was not deleted."));
  // unlink asks for write permission on the folder, not on the file, so the read-only state has to
  // be tested here. A link is exempt because its own mode bits say nothing about its target.
  if (!S_ISLNK(st.st_mode) && (st.st_mode & S_IWUSR) == 0)
    refuse(mervane::errnum::kPathFileAccess, path,
           QStringLiteral("is read-only and was not deleted. Clear its read-only attribute "
                          "first."));
  if (S_ISREG(st.st_mode) && isLockedByOtherProcess(path))
    refuse(mervane::errnum::kPermissionDenied, path,
           QStringLiteral("is in use by another program and was not deleted. Close that "
                          "program and try again."));
  if (::unlink(native(path).constData()) != 0)
    throwFileError(errno, path, QStringLiteral("delete the file"));
}

void makeFolder(const QString& path) {
  if (::mkdir(native(path).constData(), 0777) != 0)
    throwFileError(errno, path, QStringLiteral("create the folder"));
}

void removeFolder(const QString& path) {
  if (::rmdir(native(path).constData()) != 0) {
    const int err = errno;
    // ENOENT is passed as ENOTDIR because throwFileError would otherwise report a missing folder
    // in an existing parent as file not found (53) instead of path not found (76).
    throwFileError(err == ENOENT ? ENOTDIR : err, path, QStringLiteral("remove the folder"));
  }
}

void setCurrentFolder(const QString& path) {
  if (::chdir(native(path).constData()) != 0) {
    const int err = errno;
    throwFileError(err == ENOENT ? ENOTDIR : err, path,
                   QStringLiteral("make this the current folder:"));
  }
}

void writeTextFile(const QString& path, const QString& line) {
  const QByteArray nativePath = native(path);
  struct stat st {};
  // This test precedes open because O_TRUNC empties the file at once and an administrator's open
  // ignores the mode bits. A failed stat falls through, so a new file can be created.
  if (::stat(nativePath.constData(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0)
    refuse(mervane::errnum::kPathFileAccess, path,
           QStringLiteral("is read-only and cannot be written. Clear its read-only attribute "
                          "first."));
  const int fd = ::open(nativePath.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    const int err = errno;
    throwFileError(err == ENOENT ? ENOTDIR : err, path, QStringLiteral("create the file"));
  }
  const QByteArray bytes = line.toLocal8Bit() + '\n';
  const ssize_t written = ::write(fd, bytes.constData(), static_cast<size_t>(bytes.size()));
  // errno is saved before close can overwrite it. Writing 10 of 12 bytes sets no errno, so ENOSPC
  // is supplied and leads to the disk-full number.
  const int writeErr = written < 0 ? errno : ENOSPC;  // a short write means a full disk
  const bool closed = ::close(fd) == 0;
  const int closeErr = errno;
  if (written != bytes.size()) throwFileError(writeErr, path, QStringLiteral("write the file"));
  // close can report a write error the system had put off, so a full byte count alone is not yet
  // success.
  if (!closed) throwFileError(closeErr, path, QStringLiteral("write the file"));
}

}  // namespace platform
