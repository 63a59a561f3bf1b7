// CopyFileA on POSIX: the copy is built under a staged name beside the
// destination, given the source's owner, permissions and extended
// attributes, flushed, and renamed into place, so that the destination's
// name shows either the old file or the whole new one, never a half copy.
#include "platform/byte_copy.h"
#include "platform/file_descriptor.h"
#include "platform/file_metadata.h"
#include "platform/files.h"
#include "platform/posix_paths.h"
#include "platform/staged_file.h"

#include "core/fault_injection.h"

#include <cerrno>
#include <optional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

using detail::copyFailed;
using detail::copyRefused;
using detail::native;

// Refuses, as Windows does, a destination that may not be overwritten:
// the refusal, or nothing when the copy may go ahead.
std::optional<CopyResult> destinationRefusal(const QString& destination, const struct stat& source,
                                             bool failIfExists) {
  struct stat st {};
  if (::stat(native(destination).constData(), &st) != 0) {
    if (errno == ENOENT) return std::nullopt;
    return copyFailed(errno, QStringLiteral("Could not examine the destination"), destination);
  }
  auto refused = [&](const QString& why) {
    return copyRefused(QStringLiteral("\"%1\" %2").arg(destination, why));
  };
  if (failIfExists) return refused(QStringLiteral("already exists."));
  if (S_ISDIR(st.st_mode)) return refused(QStringLiteral("is a folder."));
  if (st.st_dev == source.st_dev && st.st_ino == source.st_ino)
    return refused(QStringLiteral("is the file being copied."));
  if ((st.st_mode & S_IWUSR) == 0) return refused(QStringLiteral("is read-only."));
  if (isLockedByOtherProcess(destination))
    return refused(QStringLiteral("is in use by another program."));
  return std::nullopt;
}

}  // namespace

CopyResult copyFile(const QString& source, const QString& destination, bool failIfExists,
                    const CopyProgress& progress) {
  detail::FileDescriptor from(detail::openWithoutWaiting(native(source), O_RDONLY));
  struct stat st {};
  if (!from.valid() || ::fstat(from.get(), &st) != 0)
    return copyFailed(errno, QStringLiteral("Could not read"), source);
  if (!S_ISREG(st.st_mode))
    return copyRefused(QStringLiteral("\"%1\" is not a file that can be copied.").arg(source));
  if (auto refusal = destinationRefusal(destination, st, failIfExists)) return *refusal;

  detail::StagedFile staged(destination);
  if (staged.error() != 0)
    return copyFailed(staged.error(), QStringLiteral("Could not create the copy"), destination);
  if (const int err = detail::copyContents(from.get(), staged.fd(), st.st_size, progress))
    return copyFailed(err, QStringLiteral("Could not write the copy"), destination);
  detail::FileMetadata metadata;
  if (const int err = detail::readMetadata(from.get(), metadata))
    return copyFailed(err, QStringLiteral("Could not read the permissions of"), source);
  if (const int err =
          detail::applyMetadata(staged.fd(), metadata, detail::KeepMetadata::AsFarAsPermitted))
    return copyFailed(err, QStringLiteral("Could not set the permissions of the copy"), destination);
  const struct timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
  if (::futimens(staged.fd(), times) != 0)
    return copyFailed(errno, QStringLiteral("Could not set the time of the copy"), destination);
  if (const int err = staged.commit(!failIfExists))
    return copyFailed(err, QStringLiteral("Could not put the copy in place at"), destination);
  if (const int err = staged.folderFlushError())
    return copyFailed(err, QStringLiteral("The copy is whole, but the folder of it could not be flushed to the disk, "
                                          "so its name may not survive a power cut:"),
                      destination);
  return CopyResult::done();
}

int flushFileContents(const QString& path) {
  detail::FileDescriptor file(::open(native(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!file.valid()) return errno;
  if (const auto fault = mervane::faults::at(mervane::faults::Call::Flush)) return fault->error;
  return ::fsync(file.get()) != 0 ? errno : 0;
}

int flushFile(const QString& path) {
  if (const int err = flushFileContents(path)) return err;
  detail::FileDescriptor folder(::open(native(detail::folderOf(path)).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder.valid()) return errno;
  if (const auto fault = mervane::faults::at(mervane::faults::Call::Flush)) return fault->error;
  if (::fsync(folder.get()) != 0) return errno;
  return 0;
}

}  // namespace platform
