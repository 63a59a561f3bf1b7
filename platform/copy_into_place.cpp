// A new file in place of an existing one that keeps everything of the old
// one except its bytes: the replacement of a database by its compacted copy.
// Whatever the new file carries, it carries before it takes the name, so no
// one who was kept out of the old file can open the new one, even for the
// moment between the rename and a later fix-up that a crash might skip.
#include "platform/byte_copy.h"
#include "platform/file_descriptor.h"
#include "platform/file_metadata.h"
#include "platform/files.h"
#include "platform/posix_paths.h"
#include "platform/staged_file.h"

#include "core/fault_injection.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

using detail::copyFailed;
using detail::copyRefused;
using detail::native;

// The target's owner, permissions and extended attributes, read from the
// file itself (never through a link that could be swapped meanwhile); the
// answer copied means they were read.
CopyResult readTargetMetadata(const QString& target, detail::FileMetadata& metadata) {
  detail::FileDescriptor fd(detail::openWithoutWaiting(native(target), O_RDONLY | O_NOFOLLOW));
  struct stat st {};
  if (!fd.valid() || ::fstat(fd.get(), &st) != 0)
    return copyFailed(errno, QStringLiteral("Could not read"), target);
  if (!S_ISREG(st.st_mode))
    return copyRefused(QStringLiteral("\"%1\" is not a file that can be replaced.").arg(target));
  if (const int err = detail::readMetadata(fd.get(), metadata))
    return copyFailed(err, QStringLiteral("Could not read the permissions of"), target);
  return CopyResult::done();
}

using mervane::faults::Call;

// 0, or the errno of the failure.
int syncFolderOf(const QString& path) {
  detail::FileDescriptor folder(::open(native(detail::folderOf(path)).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder.valid()) return errno;
  if (const auto fault = mervane::faults::at(Call::Flush)) return fault->error;
  return ::fsync(folder.get()) != 0 ? errno : 0;
}

// The new file has the target's name, but the name may not survive a power
// cut: the caller keeps the backup and says so.
CopyResult inPlaceButNotFlushed(int err, const QString& target) {
  return copyFailed(err, QStringLiteral("The new file is in place of \"%1\", but its folder could not be flushed "
                                        "to the disk, so the replacement may not survive a power cut; keep the "
                                        "backup until the disk is checked. Flushing")
                             .arg(target),
                    detail::folderOf(target));
}

// A file that can take the target's name by a rename alone: a regular file
// with no other name, on the target's file system.
bool movable(const struct stat& source, const QString& target) {
  struct stat folder {};
  return S_ISREG(source.st_mode) && source.st_nlink == 1 &&
         ::stat(native(detail::folderOf(target)).constData(), &folder) == 0 && folder.st_dev == source.st_dev;
}

}  // namespace

CopyResult moveIntoPlace(const QString& source, const QString& target,
                         const std::optional<FileIdentity>& unchanged, const CopyProgress& progress) {
  const QString file = resolvedPath(target);
  detail::FileMetadata metadata;
  if (CopyResult read = readTargetMetadata(file, metadata); !read) return read;
  detail::FileDescriptor from(detail::openWithoutWaiting(native(source), O_RDONLY | O_NOFOLLOW));
  struct stat st {};
  if (!from.valid() || ::fstat(from.get(), &st) != 0 || !movable(st, file))
    return copyIntoPlace(source, target, unchanged, progress);
  if (const auto fault = mervane::faults::at(Call::Flush))
    return copyFailed(fault->error, QStringLiteral("Could not flush"), source);
  if (::fsync(from.get()) != 0) return copyFailed(errno, QStringLiteral("Could not flush"), source);
  if (const int err = detail::applyMetadata(from.get(), metadata, detail::KeepMetadata::All))
    return copyFailed(err, QStringLiteral("Could not give the new file the owner and permissions of"),
                      file);
  if (unchanged && fileIdentity(file) != unchanged)
    return copyRefused(
        QStringLiteral("\"%1\" changed while it was being replaced; it was left as it is.").arg(file));
  const auto renameFault = mervane::faults::at(Call::Rename);
  if (renameFault) errno = renameFault->error;
  if (renameFault || ::rename(native(source).constData(), native(file).constData()) != 0) {
    // Another mount of the same file system: the bytes have to be copied.
    if (errno == EXDEV) return copyIntoPlace(source, target, unchanged, progress);
    return copyFailed(errno, QStringLiteral("Could not put the new file in place of"), file);
  }
  if (const int err = syncFolderOf(file)) return inPlaceButNotFlushed(err, file);
  if (detail::folderOf(source) != detail::folderOf(file)) {
    if (const int err = syncFolderOf(source)) return inPlaceButNotFlushed(err, file);
  }
  return CopyResult::done();
}

CopyResult copyIntoPlace(const QString& source, const QString& target,
                         const std::optional<FileIdentity>& unchanged, const CopyProgress& progress) {
  const QString file = resolvedPath(target);
  detail::FileMetadata metadata;
  if (CopyResult read = readTargetMetadata(file, metadata); !read) return read;
  detail::FileDescriptor from(detail::openWithoutWaiting(native(source), O_RDONLY));
  struct stat st {};
  if (!from.valid() || ::fstat(from.get(), &st) != 0)
    return copyFailed(errno, QStringLiteral("Could not read"), source);
  if (!S_ISREG(st.st_mode))
    return copyRefused(QStringLiteral("\"%1\" is not a file that can be copied.").arg(source));

  detail::StagedFile staged(file);
  if (staged.error() != 0)
    return copyFailed(staged.error(), QStringLiteral("Could not create the new file beside"), file);
  if (const int err = detail::copyContents(from.get(), staged.fd(), st.st_size, progress))
    return copyFailed(err, QStringLiteral("Could not write the new file beside"), file);
  if (const int err = detail::applyMetadata(staged.fd(), metadata, detail::KeepMetadata::All))
    return copyFailed(err, QStringLiteral("Could not give the new file the owner and permissions of"),
                      file);
  if (unchanged && fileIdentity(file) != unchanged)
    return copyRefused(
        QStringLiteral("\"%1\" changed while it was being replaced; it was left as it is.").arg(file));
  if (const int err = staged.commit(true))
    return copyFailed(err, QStringLiteral("Could not put the new file in place of"), file);
  if (const int err = staged.folderFlushError()) return inPlaceButNotFlushed(err, file);
  return CopyResult::done();
}

}  // namespace platform
