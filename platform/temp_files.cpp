// GetTempPathA and GetTempFileNameA on POSIX, and the volume-root test.
#include "platform/files.h"
#include "platform/posix_paths.h"

#include <QRandomGenerator>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

QString tempPath() {
  QString folder = qEnvironmentVariable("TMPDIR");
  if (folder.isEmpty()) folder = QStringLiteral("/tmp");
  if (!folder.endsWith(kSep)) folder += kSep;
  return folder;
}

QString tempFileName(const QString& folder, const QString& prefix) {
  // The prefix must stay part of the name: a separator or a zero character
  // would put the file somewhere else.
  if (folder.isEmpty() || prefix.contains(kSep) || prefix.contains(QChar(0))) return QString();
  const QString base = folder.endsWith(kSep) ? folder : folder + kSep;
  // Windows starts from a clock-derived number and counts up; any start does,
  // as long as every one of the 65,535 numbers is tried once.
  const quint32 start = QRandomGenerator::global()->bounded(1u, 0x10000u);
  for (quint32 step = 0; step < 0xFFFF; ++step) {
    const quint32 unique = (start - 1 + step) % 0xFFFF + 1;  // 1..FFFF; 0 is not a name
    const QString path = base + prefix +
                         QStringLiteral("%1").arg(unique, 4, 16, QLatin1Char('0')).toUpper() +
                         QStringLiteral(".tmp");
    const int fd =
        ::open(detail::native(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      return path;
    }
    if (errno != EEXIST) return QString();
  }
  return QString();
}

bool isVolumeRoot(const QString& path) {
  struct stat self {}, parent {};
  const QByteArray nativePath = detail::native(path);
  if (path.isEmpty() || ::stat(nativePath.constData(), &self) != 0 || !S_ISDIR(self.st_mode))
    return false;
  const QByteArray parentPath = nativePath + "/..";
  if (::stat(parentPath.constData(), &parent) != 0) return false;
  // "/.." is "/" itself; a mount point's ".." lies on the file system below.
  return self.st_dev != parent.st_dev || self.st_ino == parent.st_ino;
}

}  // namespace platform
