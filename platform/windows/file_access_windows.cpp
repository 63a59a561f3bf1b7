// What a file is and who may do what with it, asked of Windows: file
// identities (volume serial and file index), share-mode holders, the
// read-only volume flag and an open for reading and writing.
#include "platform/files.h"
#include "platform/windows/windows_paths.h"

#include <QDir>
#include <cerrno>
#include <windows.h>

namespace platform {
namespace {

using detail::wide;

// An open of `path` for `access`, sharing what `share` lets others do; the
// handle closes with the object.
class OpenFile {
 public:
  OpenFile(const QString& path, DWORD access, DWORD share, DWORD flags = 0)
      : handle_(::CreateFileW(wide(path).c_str(), access, share, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr)),
        error_(handle_ == INVALID_HANDLE_VALUE ? ::GetLastError() : 0) {}
  ~OpenFile() {
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  bool ok() const { return handle_ != INVALID_HANDLE_VALUE; }
  DWORD error() const { return error_; }
  HANDLE handle() const { return handle_; }

 private:
  HANDLE handle_;
  DWORD error_;
};

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::int64_t nanosecondsSince1970(const FILETIME& time) {
  const std::int64_t ticks = (std::int64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  return (ticks - 116444736000000000LL) * 100;
}

}  // namespace

std::optional<FileIdentity> fileIdentity(const QString& path) {
  const OpenFile file(path, 0, kShareAll);
  BY_HANDLE_FILE_INFORMATION info{};
  if (!file.ok() || !::GetFileInformationByHandle(file.handle(), &info)) return std::nullopt;
  FileIdentity identity;
  identity.device = info.dwVolumeSerialNumber;
  identity.inode = (std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  identity.size = (std::int64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  identity.modifiedNs = nanosecondsSince1970(info.ftLastWriteTime);
  return identity;
}

int examineError(const QString& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (::GetFileAttributesExW(wide(path).c_str(), GetFileExInfoStandard, &data)) return 0;
  switch (::GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_INVALID_NAME: return ENOENT;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DIRECTORY: return ENOTDIR;
    case ERROR_ACCESS_DENIED: return EACCES;
    default: return EIO;  // the system could not say: a failing disk or network
  }
}

int hardLinkCount(const QString& path) {
  const OpenFile file(path, 0, kShareAll);
  BY_HANDLE_FILE_INFORMATION info{};
  if (!file.ok() || !::GetFileInformationByHandle(file.handle(), &info)) return 0;
  return static_cast<int>(info.nNumberOfLinks);
}

QString resolvedPath(const QString& path) {
  const OpenFile file(path, 0, kShareAll);
  if (!file.ok()) return path;
  wchar_t buffer[32768];
  const DWORD length = ::GetFinalPathNameByHandleW(file.handle(), buffer, 32768, FILE_NAME_NORMALIZED);
  if (length == 0 || length >= 32768) return path;
  QString resolved = QString::fromWCharArray(buffer, static_cast<int>(length));
  if (resolved.startsWith(QStringLiteral("\\\\?\\UNC\\"))) resolved = QStringLiteral("\\\\") + resolved.mid(8);
  else if (resolved.startsWith(QStringLiteral("\\\\?\\"))) resolved = resolved.mid(4);
  return QDir::fromNativeSeparators(resolved);
}

bool isLockedByOtherProcess(const QString& path) {
  // An open that shares nothing fails while anyone else has the file open
  // in a way that keeps others out, which is what holding it means here.
  const OpenFile file(path, GENERIC_READ, 0);
  return !file.ok() && (file.error() == ERROR_SHARING_VIOLATION || file.error() == ERROR_LOCK_VIOLATION);
}

bool isRegularFile(const QString& path) {
  const OpenFile file(path, 0, kShareAll);
  if (!file.ok()) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  return ::GetFileInformationByHandle(file.handle(), &info) &&
         !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
         ::GetFileType(file.handle()) == FILE_TYPE_DISK;
}

bool onReadOnlyMedium(const QString& path) {
  wchar_t root[MAX_PATH + 1];
  if (!::GetVolumePathNameW(wide(path).c_str(), root, MAX_PATH + 1)) return false;
  DWORD flags = 0;
  if (!::GetVolumeInformationW(root, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0)) return false;
  return flags & FILE_READ_ONLY_VOLUME;
}

QString writeAccessRefusal(const QString& path) {
  const OpenFile file(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
  return file.ok() ? QString() : detail::windowsErrorText(file.error());
}

std::optional<FileOwnership> fileOwnership(const QString& path) {
  // Windows gives a new file the folder's inherited permissions and its
  // creator as owner; a copy keeps the security of the file it replaces
  // (ReplaceFile, or the folder's inheritance), so there is nothing here a
  // caller could fail to give.
  if (::GetFileAttributesW(wide(path).c_str()) == INVALID_FILE_ATTRIBUTES) return std::nullopt;
  FileOwnership ownership;
  ownership.user = qEnvironmentVariable("USERNAME");
  ownership.canBeGivenByThisProcess = true;
  return ownership;
}

}  // namespace platform
