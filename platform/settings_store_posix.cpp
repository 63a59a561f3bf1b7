// The settings file on POSIX is writable when its folder exists (or can be
// made) and both the folder and an existing file allow this user to write.
#include "platform/settings_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <unistd.h>

namespace platform::detail {

bool settingsStoreIsWritable(const QString& location) {
  const QFileInfo file(location);
  if (!QDir().mkpath(file.absolutePath())) return false;
  if (::access(QFile::encodeName(file.absolutePath()).constData(), W_OK) != 0) return false;
  return !file.exists() || ::access(QFile::encodeName(location).constData(), R_OK | W_OK) == 0;
}

}  // namespace platform::detail
