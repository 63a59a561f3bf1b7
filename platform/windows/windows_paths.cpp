#include "platform/windows/windows_paths.h"

#include "core/failure.h"
#include "platform/files.h"

#include <QDir>
#include <windows.h>

namespace platform::detail {
namespace {

bool isSeparator(QChar c) { return c == QLatin1Char('/') || c == QLatin1Char('\\'); }

// "C:/" and "/" keep their separator: they are roots, not a folder and a slash.
qsizetype rootLength(const QString& path) {
  if (path.size() >= 3 && path.at(1) == QLatin1Char(':') && isSeparator(path.at(2))) return 3;
  return path.startsWith(QLatin1Char('/')) || path.startsWith(QLatin1Char('\\')) ? 1 : 0;
}

qsizetype trimmedEnd(const QString& path) {
  qsizetype end = path.size();
  while (end > rootLength(path) && end > 1 && isSeparator(path.at(end - 1))) --end;
  return end;
}

qsizetype lastSeparator(const QString& path, qsizetype end) {
  for (qsizetype i = end - 1; i >= 0; --i)
    if (isSeparator(path.at(i))) return i;
  return -1;
}

}  // namespace

std::wstring wide(const QString& path) { return QDir::toNativeSeparators(path).toStdWString(); }

QString lastComponent(const QString& path) {
  const qsizetype end = trimmedEnd(path);
  const qsizetype slash = lastSeparator(path, end);
  return path.mid(slash + 1, end - slash - 1);
}

QString folderOf(const QString& path) {
  const qsizetype end = trimmedEnd(path);
  const qsizetype slash = lastSeparator(path, end);
  if (slash < 0) return QStringLiteral(".");
  if (slash < rootLength(path)) return path.left(rootLength(path));
  return path.left(slash);
}

QString windowsErrorText(unsigned long code) {
  wchar_t* buffer = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  QString text = length ? QString::fromWCharArray(buffer, length).trimmed()
                        : QStringLiteral("Windows error %1").arg(code);
  if (buffer) ::LocalFree(buffer);
  if (text.endsWith(QLatin1Char('.'))) text.chop(1);
  return text;
}

void throwWindowsError(unsigned long code, const QString& path, const QString& action) {
  using namespace mervane::errnum;
  std::int32_t number = kPathFileAccess;
  QString advice = QStringLiteral("Check the path and your permissions, then try again.");
  const DWORD folder = ::GetFileAttributesW(wide(folderOf(path)).c_str());
  const bool folderExists = folder != INVALID_FILE_ATTRIBUTES && (folder & FILE_ATTRIBUTE_DIRECTORY);
  if (code == ERROR_FILE_NOT_FOUND && folderExists) {
    number = kFileNotFound;
    advice = QStringLiteral("Check the name.");
  } else if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ||
             code == ERROR_INVALID_NAME || code == ERROR_BAD_NETPATH) {
    number = kPathNotFound;
    advice = QStringLiteral("Check that the folder exists.");
  } else if (code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION) {
    number = kPermissionDenied;
    advice = QStringLiteral("Close the program that has it open, then try again.");
  } else if (code == ERROR_DISK_FULL || code == ERROR_HANDLE_DISK_FULL) {
    number = kDiskFull;
    advice = QStringLiteral("Free some space on that drive, then try again.");
  } else if (code == ERROR_WRITE_PROTECT) {
    advice = QStringLiteral("The medium is read-only; choose a writable place.");
  }
  const QString text = QStringLiteral("Could not %1 \"%2\": %3. %4")
                           .arg(action, path, windowsErrorText(code), advice);
  throw mervane::Failure(number, text.toStdString());
}

}  // namespace platform::detail

namespace platform {

QString inProgramForm(const QString& path) { return QDir::fromNativeSeparators(path); }

QString inUserForm(const QString& path) { return QDir::toNativeSeparators(path); }

namespace {

bool isAsciiLetter(QChar c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

// Whether a path of the program's form begins at `at`: a drive ("C:/") or
// a share ("//server"), with nothing of a word or a URL before it.
bool pathBeginsAt(const QString& text, qsizetype at) {
  if (at > 0) {
    const QChar before = text.at(at - 1);
    if (before != u' ' && before != u'"' && before != u'\t' && before != u'\n' && before != u'\r') return false;
  }
  const QStringView rest = QStringView(text).mid(at);
  if (rest.size() >= 3 && isAsciiLetter(rest[0]) && rest[1] == u':' && rest[2] == u'/') return true;
  return rest.size() >= 3 && rest[0] == u'/' && rest[1] == u'/' && rest[2] != u'/';
}

// Where a path that begins at `at` ends: Windows names hold no quote, TAB
// or line end.
qsizetype pathEndFrom(const QString& text, qsizetype at) {
  while (at < text.size() && text.at(at) != u'"' && text.at(at) != u'\t' && text.at(at) != u'\n' &&
         text.at(at) != u'\r')
    ++at;
  return at;
}

}  // namespace

QString pathsInUserForm(const QString& text) {
  QString shown = text;
  for (qsizetype at = 0; at < shown.size(); ++at) {
    if (!pathBeginsAt(shown, at)) continue;
    const qsizetype end = pathEndFrom(shown, at);
    for (qsizetype i = at; i < end; ++i)
      if (shown.at(i) == u'/') shown[i] = u'\\';
    at = end;
  }
  return shown;
}

}  // namespace platform
