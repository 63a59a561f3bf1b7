// The run's backup on Windows stays a copy. A second name (CreateHardLinkW)
// would share the database's attributes and the share modes of its opens
// while the run holds it, which the run there was not built or proven for.
#include "platform/files.h"
#include "platform/windows/windows_paths.h"

#include <cerrno>
#include <windows.h>

namespace platform {

bool canShareFile(const QString&, const QString&) { return false; }

bool makePrivateFolder(const QString&) { return false; }

bool isPrivateFolder(const QString&) { return false; }

CopyResult backUpFile(const QString& source, const QString& destination, const CopyProgress& progress) {
  return copyFile(source, destination, false, progress);
}

int moveWithoutReplacing(const QString& from, const QString& to) {
  if (MoveFileExW(detail::wide(from).c_str(), detail::wide(to).c_str(), MOVEFILE_WRITE_THROUGH)) return 0;
  const DWORD error = GetLastError();
  return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? EEXIST : EIO;
}

}  // namespace platform
