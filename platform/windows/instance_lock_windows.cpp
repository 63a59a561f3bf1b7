// The single-instance lock on Windows: a named mutex in the session's
// namespace, which the system closes with the last process holding it. The
// local socket is a named pipe of the same base name.
#include "platform/instance_lock.h"

#include <windows.h>

namespace platform::detail {

QString instanceBaseName(const QString& programKey) {
  QString user = qEnvironmentVariable("USERNAME");
  user.replace(QLatin1Char('\\'), QLatin1Char('_'));
  return programKey + QLatin1Char('-') + user;
}

bool takeInstanceLock(const QString& lockName, std::intptr_t& handle) {
  const QString name = QStringLiteral("Local\\") + QString(lockName).replace(QLatin1Char('\\'), QLatin1Char('_'));
  const HANDLE mutex = ::CreateMutexW(nullptr, FALSE, name.toStdWString().c_str());
  const DWORD error = ::GetLastError();
  handle = reinterpret_cast<std::intptr_t>(mutex);
  if (!mutex) {
    handle = -1;
    return true;  // no lock to be had: this copy runs as the first
  }
  return error != ERROR_ALREADY_EXISTS;
}

void releaseInstanceLock(std::intptr_t handle) {
  if (handle != -1) ::CloseHandle(reinterpret_cast<HANDLE>(handle));
}

}  // namespace platform::detail
