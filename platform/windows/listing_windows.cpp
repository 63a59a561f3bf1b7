// The pattern listing (Dir with an attribute filter) and the find-entry
// enumeration over FindFirstFileW/FindNextFileW. The folder is listed whole
// and matched here, as on POSIX, so that short 8.3 names never answer to a
// pattern the long name does not.
#include "platform/files.h"
#include "platform/windows/windows_paths.h"

#include <QDateTime>
#include <windows.h>

namespace platform {
namespace {

using detail::wide;

FileTime fileTimeOf(const FILETIME& time) {
  return (std::int64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

FindEntry entryFor(const WIN32_FIND_DATAW& data) {
  FindEntry entry;
  entry.name = QString::fromWCharArray(data.cFileName);
  constexpr DWORD kReported = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                              FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_ARCHIVE;
  entry.attributes = data.dwFileAttributes & kReported;
  if (entry.attributes == 0) entry.attributes = attr::Normal;
  const bool folder = data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
  entry.size = folder ? 0 : (std::int64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  entry.creationTime = fileTimeOf(data.ftCreationTime);
  entry.lastAccessTime = fileTimeOf(data.ftLastAccessTime);
  entry.lastWriteTime = fileTimeOf(data.ftLastWriteTime);
  return entry;
}

QString joined(const QString& folder, const QString& name) {
  return folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\')) ? folder + name
                                                                                 : folder + kSep + name;
}

// Visits every entry of `folder` whose name answers to `pattern` (every
// entry for an empty one). Returns the error of the first find, 0 when the
// folder was read.
template <typename Visit>
DWORD forEachMatch(const QString& folder, const QString& pattern, Visit visit) {
  WIN32_FIND_DATAW data{};
  const HANDLE find = ::FindFirstFileExW(wide(joined(folder, QStringLiteral("*"))).c_str(),
                                         FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) return ::GetLastError();
  do {
    const FindEntry entry = entryFor(data);
    if (pattern.isEmpty() || matchesWildcard(entry.name, pattern)) visit(entry);
  } while (::FindNextFileW(find, &data));
  ::FindClose(find);
  return 0;
}

// The entry of one name, looked up exactly.
std::optional<FindEntry> entryOf(const QString& path) {
  WIN32_FIND_DATAW data{};
  const HANDLE find = ::FindFirstFileExW(wide(path).c_str(), FindExInfoBasic, &data,
                                         FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) return std::nullopt;
  ::FindClose(find);
  FindEntry entry = entryFor(data);
  entry.name = detail::lastComponent(path);
  return entry;
}

bool passesFilter(std::uint32_t attributes, std::uint32_t filter) {
  constexpr std::uint32_t kFiltered = attr::Hidden | attr::System | attr::Directory;
  return (attributes & kFiltered & ~filter) == 0;
}

}  // namespace

QStringList listPattern(const QString& pathPattern, std::uint32_t attributeFilter) {
  QStringList names;
  if (pathPattern.isEmpty()) return names;
  const bool everyEntry = pathPattern.endsWith(QLatin1Char('/')) || pathPattern.endsWith(QLatin1Char('\\'));
  if (!everyEntry && !hasWildcards(pathPattern)) {
    const std::optional<FindEntry> entry = entryOf(pathPattern);
    if (entry && passesFilter(entry->attributes, attributeFilter)) names.append(entry->name);
    return names;
  }
  const QString folder = everyEntry ? pathPattern : detail::folderOf(pathPattern);
  const QString pattern = everyEntry ? QString() : detail::lastComponent(pathPattern);
  const DWORD error = forEachMatch(folder, pattern, [&](const FindEntry& entry) {
    if (passesFilter(entry.attributes, attributeFilter)) names.append(entry.name);
  });
  if (error != 0 && error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND &&
      error != ERROR_DIRECTORY && error != ERROR_NO_MORE_FILES)
    detail::throwWindowsError(error, folder, QStringLiteral("list the folder"));
  return names;
}

std::vector<FindEntry> findEntries(const QString& pathPattern) {
  std::vector<FindEntry> entries;
  if (pathPattern.isEmpty() || pathPattern.endsWith(QLatin1Char('/')) || pathPattern.endsWith(QLatin1Char('\\')))
    return entries;
  if (!hasWildcards(pathPattern)) {
    if (const std::optional<FindEntry> entry = entryOf(pathPattern)) entries.push_back(*entry);
    return entries;
  }
  forEachMatch(detail::folderOf(pathPattern), detail::lastComponent(pathPattern),
               [&](const FindEntry& entry) { entries.push_back(entry); });
  return entries;
}

}  // namespace platform
