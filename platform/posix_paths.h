#pragma once
// Internal helpers of the POSIX backend: native path bytes, path pieces and
// the translation of errno values into the runtime's error numbers.

#include <QByteArray>
#include <QString>

namespace platform::detail {

// The path as the file system takes it (QFile::encodeName: UTF-8 here).
QByteArray native(const QString& path);

// The last component of `path`, ignoring final separators ("/a/b/" -> "b").
QString lastComponent(const QString& path);

// The folder part of `path` without its final separator: "/a/b" -> "/a",
// "b" -> ".", "/b" -> "/".
QString folderOf(const QString& path);

// True when the folder that would hold `path` exists.
bool parentFolderExists(const QString& path);

// Throws mervane::Failure for a failed call on `path`: ENOENT is 53 (file not
// found) when the folder exists, else 76 (path not found); ENOTDIR is 76;
// ENOSPC/EDQUOT is 61 (disk full); everything else is 75 (path/file access
// error). `action` says what was attempted ("delete the file").
[[noreturn]] void throwFileError(int err, const QString& path, const QString& action);

}  // namespace platform::detail
