#pragma once
// Internal helpers of the Windows backend: paths as the wide calls take
// them, path pieces, and the translation of Windows error numbers into the
// runtime's error numbers.

#include <QString>
#include <string>

namespace platform::detail {

// `path` as the wide calls take it: UTF-16, "\" separators.
std::wstring wide(const QString& path);

// The last component of `path`, ignoring final separators ("C:/a/b/" -> "b").
QString lastComponent(const QString& path);

// The folder part of `path` without its final separator: "C:/a/b" -> "C:/a",
// "b" -> ".", "C:/b" -> "C:/".
QString folderOf(const QString& path);

// The system's own description of a Windows error number, without the
// final full stop and line end.
QString windowsErrorText(unsigned long code);

// Throws mervane::Failure for a failed call on `path`: ERROR_FILE_NOT_FOUND
// is 53 when the folder exists, ERROR_PATH_NOT_FOUND (or a missing folder)
// 76, a sharing or lock violation 70, a full disk 61, everything else 75.
// `action` says what was attempted ("delete the file").
[[noreturn]] void throwWindowsError(unsigned long code, const QString& path, const QString& action);

}  // namespace platform::detail
