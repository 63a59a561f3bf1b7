// Attributes, sizes, deletion, folders and text files with the Windows calls
// themselves (GetFileAttributesW, SetFileAttributesW, DeleteFileW, ...).
#include "platform/files.h"
#include "platform/windows/windows_paths.h"

#include <QByteArray>
#include <windows.h>

namespace platform {
namespace {

using detail::throwWindowsError;
using detail::wide;

// The attribute bits of `path`, or throws for `action`.
DWORD attributesOrThrow(const QString& path, const QString& action) {
  const DWORD bits = ::GetFileAttributesW(wide(path).c_str());
  if (bits == INVALID_FILE_ATTRIBUTES) throwWindowsError(::GetLastError(), path, action);
  return bits;
}

// The bits the runtime's GetAttr reports; the others (reparse point,
// compressed, ...) are the file system's business.
constexpr DWORD kReportedBits = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY |
                                FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NORMAL;

void writeLine(HANDLE file, const QString& path, const QString& line) {
  const QByteArray bytes = line.toLocal8Bit() + "\r\n";
  DWORD written = 0;
  const bool ok = ::WriteFile(file, bytes.constData(), static_cast<DWORD>(bytes.size()), &written,
                              nullptr) && written == static_cast<DWORD>(bytes.size());
  const DWORD error = ::GetLastError();
  ::CloseHandle(file);
  if (!ok) throwWindowsError(error, path, QStringLiteral("write the file"));
}

}  // namespace

std::uint32_t getAttributes(const QString& path) {
  const DWORD bits = attributesOrThrow(path, QStringLiteral("read the attributes of"));
  const std::uint32_t reported = bits & kReportedBits;
  return reported ? reported : attr::Normal;
}

void setAttributes(const QString& path, std::uint32_t attributes) {
  const DWORD current = attributesOrThrow(path, QStringLiteral("change the attributes of"));
  const DWORD settable = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                         FILE_ATTRIBUTE_ARCHIVE;
  DWORD wanted = (current & ~settable & ~FILE_ATTRIBUTE_NORMAL) | (attributes & settable);
  if (wanted == 0) wanted = FILE_ATTRIBUTE_NORMAL;
  if (!::SetFileAttributesW(wide(path).c_str(), wanted & ~FILE_ATTRIBUTE_DIRECTORY))
    throwWindowsError(::GetLastError(), path, QStringLiteral("change the attributes of"));
}

bool isSymbolicLink(const QString& path) {
  const DWORD bits = ::GetFileAttributesW(wide(path).c_str());
  return bits != INVALID_FILE_ATTRIBUTES && (bits & FILE_ATTRIBUTE_REPARSE_POINT);
}

std::int64_t fileLength(const QString& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExW(wide(path).c_str(), GetFileExInfoStandard, &data))
    throwWindowsError(::GetLastError(), path, QStringLiteral("read the length of"));
  return (std::int64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

void deleteFile(const QString& path) {
  const DWORD bits = attributesOrThrow(path, QStringLiteral("delete the file"));
  if (bits & FILE_ATTRIBUTE_DIRECTORY) throwWindowsError(ERROR_ACCESS_DENIED, path, QStringLiteral("delete the file"));
  if (!::DeleteFileW(wide(path).c_str()))
    throwWindowsError(::GetLastError(), path, QStringLiteral("delete the file"));
}

void makeFolder(const QString& path) {
  if (!::CreateDirectoryW(wide(path).c_str(), nullptr))
    throwWindowsError(::GetLastError(), path, QStringLiteral("make the folder"));
}

void removeFolder(const QString& path) {
  if (!::RemoveDirectoryW(wide(path).c_str())) {
    const DWORD error = ::GetLastError();
    throwWindowsError(error == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : error, path,
                      QStringLiteral("remove the folder"));
  }
}

void setCurrentFolder(const QString& path) {
  if (!::SetCurrentDirectoryW(wide(path).c_str())) {
    const DWORD error = ::GetLastError();
    throwWindowsError(error == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : error, path,
                      QStringLiteral("change to the folder"));
  }
}

void writeTextFile(const QString& path, const QString& line) {
  // CREATE_ALWAYS refuses a read-only file (access denied), as Open for Output does.
  const HANDLE file = ::CreateFileW(wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) throwWindowsError(::GetLastError(), path, QStringLiteral("write the file"));
  writeLine(file, path, line);
}

}  // namespace platform
