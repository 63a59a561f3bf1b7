// Files this program makes and may later delete again: created exclusively
// (CREATE_NEW never opens what is already under the name, nor follows a
// reparse point there), and deleted through a handle that is checked to be
// that very file.
#include "core/failure.h"
#include "platform/files.h"
#include "platform/windows/windows_paths.h"

#include <QByteArray>
#include <QUuid>
#include <windows.h>

namespace platform {
namespace {

using detail::throwWindowsError;
using detail::wide;

FileIdentity identityOf(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION info{};
  FileIdentity identity;
  if (!::GetFileInformationByHandle(file, &info)) return identity;
  identity.device = info.dwVolumeSerialNumber;
  identity.inode = (std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  identity.size = (std::int64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  const std::int64_t ticks =
      (std::int64_t(info.ftLastWriteTime.dwHighDateTime) << 32) | info.ftLastWriteTime.dwLowDateTime;
  identity.modifiedNs = (ticks - 116444736000000000LL) * 100;
  return identity;
}

bool writeAll(HANDLE file, const QByteArray& bytes) {
  DWORD written = 0;
  return ::WriteFile(file, bytes.constData(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == static_cast<DWORD>(bytes.size());
}

// Marks the open file for deletion: it goes when its last handle closes.
bool deleteOnClose(HANDLE file) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = TRUE;
  return ::SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition);
}

}  // namespace

CreatedFile createTextFile(const QString& path, const QString& line) {
  const HANDLE file = ::CreateFileW(wide(path).c_str(), GENERIC_WRITE | DELETE, 0, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS)
      throw mervane::Failure(mervane::errnum::kFileAlreadyExists,
                             QStringLiteral("Could not create \"%1\": a file of that name exists. "
                                            "Choose another name.").arg(path).toStdString());
    throwWindowsError(error, path, QStringLiteral("create the file"));
  }
  if (!writeAll(file, line.toLocal8Bit() + "\r\n") || !::FlushFileBuffers(file)) {
    const DWORD error = ::GetLastError();
    deleteOnClose(file);
    ::CloseHandle(file);
    throwWindowsError(error, path, QStringLiteral("write the file"));
  }
  CreatedFile created{path, identityOf(file)};
  ::CloseHandle(file);
  return created;
}

bool probeWithUnnamedFile(const QString& folder, const QString& line) {
  const DWORD bits = ::GetFileAttributesW(wide(folder).c_str());
  if (bits == INVALID_FILE_ATTRIBUTES || !(bits & FILE_ATTRIBUTE_DIRECTORY))
    throwWindowsError(ERROR_PATH_NOT_FOUND, folder, QStringLiteral("write a file in"));
  // Windows has no file without a name; a delete-on-close file is the
  // nearest: the system removes it when its handle closes, also when the
  // process is killed, so nothing is left behind.
  const QString path = folder + QStringLiteral("/~mervane-probe-") +
                       QUuid::createUuid().toString(QUuid::Id128).left(12) + QStringLiteral(".tmp");
  const HANDLE file = ::CreateFileW(wide(path).c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) throwWindowsError(::GetLastError(), folder, QStringLiteral("write a file in"));
  const bool written = writeAll(file, line.toLocal8Bit() + "\r\n");
  const DWORD error = ::GetLastError();
  ::CloseHandle(file);
  if (!written) throwWindowsError(error, folder, QStringLiteral("write a file in"));
  return true;
}

void deleteCreatedFile(const CreatedFile& file) {
  const DWORD bits = ::GetFileAttributesW(wide(file.path).c_str());
  if (bits == INVALID_FILE_ATTRIBUTES) throwWindowsError(::GetLastError(), file.path, QStringLiteral("delete the file"));
  if (bits & FILE_ATTRIBUTE_READONLY) throwWindowsError(ERROR_ACCESS_DENIED, file.path, QStringLiteral("delete the file"));
  // Opened without following a reparse point, so the handle is the entry
  // the name shows; deleted only when that entry is still the file made.
  const HANDLE handle = ::CreateFileW(wide(file.path).c_str(), DELETE | FILE_READ_ATTRIBUTES, 0, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) throwWindowsError(::GetLastError(), file.path, QStringLiteral("delete the file"));
  const FileIdentity now = identityOf(handle);
  if (!now.sameFile(file.identity)) {
    ::CloseHandle(handle);
    throw mervane::Failure(mervane::errnum::kPathFileAccess,
                           QStringLiteral("Could not delete \"%1\": it is no longer the file this program "
                                          "made, so it stays.").arg(file.path).toStdString());
  }
  const bool marked = deleteOnClose(handle);
  const DWORD error = ::GetLastError();
  ::CloseHandle(handle);
  if (!marked) throwWindowsError(error, file.path, QStringLiteral("delete the file"));
}

}  // namespace platform
