// Which file a path names, and whether it is still the same, unchanged file.
#include "platform/files.h"
#include "platform/posix_paths.h"

#include <QFile>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>

namespace platform {

// Describes a file by device, inode, size and modification time, so that comparing two results
// shows a replaced or altered file. Links are followed.
std::optional<FileIdentity> fileIdentity(const QString& path) {
  struct stat st {};
  if (path.isEmpty() || ::stat(detail::native(path).constData(), &st) != 0) return std::nullopt;
  FileIdentity identity;
  identity.device = static_cast<std::uint64_t>(st.st_dev);
  identity.inode = static_cast<std::uint64_t>(st.st_ino);
  identity.size = static_cast<std::int64_t>(st.st_size);
  // Seconds and nanoseconds become one number: 2 s and 5 ns give 2000000005.
  identity.modifiedNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return identity;
}

int examineError(const QString& path) {
  struct stat st {};
  return ::stat(detail::native(path).constData(), &st) == 0 ? 0 : errno;
}

int hardLinkCount(const QString& path) {
  struct stat st {};
  if (path.isEmpty() || ::stat(detail::native(path).constData(), &st) != 0) return 0;
  return static_cast<int>(st.st_nlink);
}

QString resolvedPath(const QString& path) {
  if (path.isEmpty()) return path;
  char resolved[PATH_MAX];
  // realpath fails for a name that does not exist, and the path then comes back as given.
  if (::realpath(detail::native(path).constData(), resolved) == nullptr) return path;
  return QFile::decodeName(resolved);
}

}  // namespace platform
