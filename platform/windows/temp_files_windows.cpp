// GetTempPathW and GetTempFileNameW, and the volume-root test by
// GetVolumePathNameW.
#include "platform/files.h"
#include "platform/windows/windows_paths.h"

#include <QDir>
#include <windows.h>

namespace platform {

QString tempPath() {
  wchar_t buffer[MAX_PATH + 2];
  const DWORD length = ::GetTempPathW(MAX_PATH + 2, buffer);
  QString folder = length ? QDir::fromNativeSeparators(QString::fromWCharArray(buffer, static_cast<int>(length)))
                          : QDir::tempPath();
  if (!folder.endsWith(kSep)) folder += kSep;
  return folder;
}

QString tempFileName(const QString& folder, const QString& prefix) {
  // The prefix must stay part of the name: a separator or a zero character
  // would put the file somewhere else.
  if (folder.isEmpty() || prefix.contains(kSep) || prefix.contains(QLatin1Char('\\')) || prefix.contains(QChar(0)))
    return QString();
  wchar_t name[MAX_PATH];
  if (::GetTempFileNameW(detail::wide(folder).c_str(), prefix.toStdWString().c_str(), 0, name) == 0)
    return QString();
  return QDir::fromNativeSeparators(QString::fromWCharArray(name));
}

bool isVolumeRoot(const QString& path) {
  if (path.isEmpty()) return false;
  const DWORD bits = ::GetFileAttributesW(detail::wide(path).c_str());
  if (bits == INVALID_FILE_ATTRIBUTES || !(bits & FILE_ATTRIBUTE_DIRECTORY)) return false;
  wchar_t root[MAX_PATH + 1];
  if (!::GetVolumePathNameW(detail::wide(path).c_str(), root, MAX_PATH + 1)) return false;
  const auto trimmed = [](QString p) {
    p = QDir::fromNativeSeparators(p);
    while (p.endsWith(kSep)) p.chop(1);
    return p.toCaseFolded();
  };
  const QString full = QDir(path).absolutePath();
  return trimmed(QString::fromWCharArray(root)) == trimmed(full);
}

}  // namespace platform
