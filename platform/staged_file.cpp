#include "platform/staged_file.h"

#include "platform/files.h"
#include "platform/posix_paths.h"

#include "core/fault_injection.h"

#include <QDir>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::detail {
namespace {

using mervane::faults::Call;

// 0, or the errno of the failure.
int syncFolder(const QByteArray& folder) {
  const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  int err = 0;
  if (const auto fault = mervane::faults::at(Call::Flush))
    err = fault->error;
  else if (::fsync(fd) != 0)
    err = errno;
  ::close(fd);
  return err;
}

int syncFile(int fd) {
  if (const auto fault = mervane::faults::at(Call::Flush)) return fault->error;
  return ::fsync(fd) != 0 ? errno : 0;
}

int renameFile(const QByteArray& from, const QByteArray& to, bool replace) {
  if (const auto fault = mervane::faults::at(Call::Rename)) return fault->error;
  if (replace) return ::rename(from.constData(), to.constData()) != 0 ? errno : 0;
  return ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) != 0 ? errno : 0;
}

bool isStagedName(const QString& name, const QString& prefix) {
  if (name.size() != prefix.size() + kStagedRandomLength || !name.startsWith(prefix)) return false;
  for (qsizetype i = prefix.size(); i < name.size(); ++i) {
    const QChar c = name.at(i);
    if (!(c.isDigit() || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'))) return false;
  }
  return true;
}

// A regular file (not a link) that no process holds under a flock lock: a
// writer that is still alive holds its staged file so.
bool isAbandoned(const QString& path) {
  const int fd = ::open(native(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  const bool abandoned =
      ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return abandoned;
}

}  // namespace

QString stagedNamePrefix(const QString& destinationName) {
  return QLatin1Char('.') + destinationName + QLatin1String(kStagedMarker);
}

StagedFile::StagedFile(const QString& destination)
    : destination_(native(destination)), folder_(native(folderOf(destination))) {
  path_ = native(folderOf(destination) + QLatin1Char('/') + stagedCopyName(lastComponent(destination)));
  // mkostemp creates exclusively with mode 0600, whatever the umask.
  fd_ = ::mkostemp(path_.data(), O_CLOEXEC);
  if (fd_ < 0) {
    error_ = errno;
    path_.clear();
    return;
  }
  ::flock(fd_, LOCK_EX | LOCK_NB);  // a new file: nobody else can hold it yet
}

StagedFile::~StagedFile() {
  if (!committed_ && !path_.isEmpty()) ::unlink(path_.constData());
  if (fd_ >= 0) ::close(fd_);
}

int StagedFile::commit(bool replace) {
  if (fd_ < 0) return error_ != 0 ? error_ : EBADF;
  if (const int err = syncFile(fd_)) return err;
  // Without `replace`, a file that appeared under the name meanwhile stays.
  if (const int err = renameFile(path_, destination_, replace)) return err;
  committed_ = true;
  // The lock goes with the last descriptor, once the file has its name. The
  // name has changed by now, so what follows cannot undo the commit: the
  // folder is flushed so that the change survives a power cut, and a flush
  // that fails is kept for the caller to tell.
  ::close(fd_);
  fd_ = -1;
  folderFlushError_ = syncFolder(folder_);
  return 0;
}

}  // namespace platform::detail

namespace platform {

QString stagedCopyName(const QString& destinationName) {
  return detail::stagedNamePrefix(destinationName) +
         QString(detail::kStagedRandomLength, QLatin1Char('X'));
}

QStringList unfinishedCopies(const QString& destination) {
  const QString folder = detail::folderOf(destination);
  const QString prefix = detail::stagedNamePrefix(detail::lastComponent(destination));
  QStringList found;
  // Listed whole and matched here: a name may hold characters that a
  // wildcard filter would read as a pattern.
  const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
  for (const QString& name : names) {
    const QString path = folder + QLatin1Char('/') + name;
    if (detail::isStagedName(name, prefix) && detail::isAbandoned(path)) found.append(path);
  }
  return found;
}

}  // namespace platform
