// The run's backup without a copy. A second name (hard link) of the
// database's file holds exactly the bytes a copy would, for as long as no
// one writes that file: the run only reads it, and replaces the database
// by renaming a new file over its name, so the old file, from then on
// reachable by the backup's name alone, is never written again. The name
// costs no byte and no flush of data, where a copy writes and flushes the
// whole database.
//
// Two things make the second name safe where a copy would be: it lives in
// a folder only its maker may enter (a name in a shared work folder would
// give the live database a way in that its own folder may have denied),
// and the file has no other name (another name could be written by
// another program after the run, and the backup with it).
// Where either fails, or the file system makes no links, the backup is a
// copy (copyFile).
#include "platform/byte_copy.h"
#include "platform/file_descriptor.h"
#include "platform/files.h"
#include "platform/posix_paths.h"

#include "core/fault_injection.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

using detail::native;
using mervane::faults::Call;

constexpr mode_t kPrivateMode = 0700;

bool isPrivate(const struct stat& st) {
  return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 07777) == kPrivateMode;
}

// 0, or the errno of the failure.
int syncFolder(const QString& folder) {
  detail::FileDescriptor fd(::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return errno;
  if (const auto fault = mervane::faults::at(Call::Flush)) return fault->error;
  return ::fsync(fd.get()) != 0 ? errno : 0;
}

// Why a link could not be made that a copy can stand in for: the file
// system has no links, or will not give this file another (a file of
// someone else's under protected_hardlinks, too many names, another mount).
bool copyCanStandIn(int err) {
  return err == EPERM || err == EXDEV || err == EMLINK || err == EOPNOTSUPP || err == ENOTSUP ||
         err == ENOSYS || err == EEXIST;
}

}  // namespace

bool isPrivateFolder(const QString& path) {
  struct stat st {};
  return ::lstat(native(path).constData(), &st) == 0 && isPrivate(st);
}

bool canShareFile(const QString& file, const QString& folder) {
  struct stat source {}, place {};
  return ::stat(native(file).constData(), &source) == 0 && S_ISREG(source.st_mode) && source.st_nlink == 1 &&
         ::stat(native(folder).constData(), &place) == 0 && S_ISDIR(place.st_mode) &&
         place.st_dev == source.st_dev;
}

bool makePrivateFolder(const QString& path) {
  if (::mkdir(native(path).constData(), kPrivateMode) != 0) return false;
  // The mask may have taken bits off; the folder must be exactly its
  // maker's. Its name goes to the disk with the backup made in it: the run
  // makes the folder on its way to the compaction, and a flush here would
  // hold the compaction's start for a journal commit.
  detail::FileDescriptor fd(::open(native(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat st {};
  if (fd.valid() && ::fchmod(fd.get(), kPrivateMode) == 0 && ::fstat(fd.get(), &st) == 0 && isPrivate(st))
    return true;
  ::rmdir(native(path).constData());
  return false;
}

namespace {

// The backup as a copy; made in a private folder, that folder's name in
// its own folder is flushed as well, since makePrivateFolder left it.
CopyResult copyBackup(const QString& source, const QString& destination, const CopyProgress& progress) {
  CopyResult copied = copyFile(source, destination, false, progress);
  const QString folder = detail::folderOf(destination);
  if (!copied || !isPrivateFolder(folder)) return copied;
  if (const int err = syncFolder(detail::folderOf(folder)))
    return detail::copyFailed(err, QStringLiteral("Could not flush the folder of the backup"), destination);
  return copied;
}

}  // namespace

CopyResult backUpFile(const QString& source, const QString& destination, const CopyProgress& progress) {
  const QString folder = detail::folderOf(destination);
  detail::FileDescriptor from(detail::openWithoutWaiting(native(source), O_RDONLY | O_NOFOLLOW));
  struct stat st {}, place {};
  if (!from.valid() || ::fstat(from.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 ||
      ::lstat(native(folder).constData(), &place) != 0 || !isPrivate(place) || place.st_dev != st.st_dev)
    return copyBackup(source, destination, progress);

  const auto fault = mervane::faults::at(Call::Link);
  if (fault) errno = fault->error;
  if (fault || ::link(native(source).constData(), native(destination).constData()) != 0) {
    if (copyCanStandIn(errno)) return copyBackup(source, destination, progress);
    return detail::copyFailed(errno, QStringLiteral("Could not make the backup"), destination);
  }
  // The new name must be the file examined above, not one swapped in
  // under the source's name meanwhile.
  struct stat made {};
  if (::lstat(native(destination).constData(), &made) != 0) {
    const int err = errno;
    ::unlink(native(destination).constData());
    return detail::copyFailed(err, QStringLiteral("Could not examine the backup"), destination);
  }
  if (made.st_dev != st.st_dev || made.st_ino != st.st_ino) {
    ::unlink(native(destination).constData());
    return detail::copyRefused(
        QStringLiteral("\"%1\" was replaced while it was being backed up; nothing was changed.").arg(source));
  }
  // The name, in its folder and the folder in the work folder, must be on
  // the disk before the database's name is given to another file.
  for (const QString& held : {folder, detail::folderOf(folder)}) {
    if (const int err = syncFolder(held)) {
      ::unlink(native(destination).constData());
      return detail::copyFailed(err, QStringLiteral("Could not flush the folder of the backup"), destination);
    }
  }
  // A second name tells no progress of its own but its end.
  if (progress) progress(1, 1);
  return CopyResult::done();
}

int moveWithoutReplacing(const QString& from, const QString& to) {
  if (const auto fault = mervane::faults::at(Call::Rename)) return fault->error;
  if (::renameat2(AT_FDCWD, native(from).constData(), AT_FDCWD, native(to).constData(), RENAME_NOREPLACE) != 0)
    return errno;
  if (const int err = syncFolder(detail::folderOf(to))) return err;
  return detail::folderOf(from) == detail::folderOf(to) ? 0 : syncFolder(detail::folderOf(from));
}

}  // namespace platform
