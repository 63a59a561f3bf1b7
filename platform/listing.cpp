// The pattern listing (Dir with an attribute filter) and the find-entry
// enumeration (FindFirstFileA/FindNextFileA) over readdir.
#include "platform/dos_attributes.h"
#include "platform/files.h"
#include "platform/posix_paths.h"

#include <QDateTime>
#include <QFile>
#include <QTimeZone>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>

namespace platform {
namespace {

using detail::native;

// Seconds between 1601-01-01 and 1970-01-01, the two epochs.
constexpr std::int64_t kEpochGapSeconds = 11644473600LL;
constexpr std::int64_t kTicksPerSecond = 10000000LL;

// The seconds are moved to the 1601 epoch before scaling, and nanoseconds are cut to whole 100 ns
// ticks: 250 ns after the start of 1970 gives 116444736000000002. Times before 1970 work too, as
// tv_nsec counts forward from a negative tv_sec.
FileTime fileTimeOf(const struct statx_timestamp& ts) {
  return (ts.tv_sec + kEpochGapSeconds) * kTicksPerSecond + ts.tv_nsec / 100;
}

// statx of a path, following symbolic links as Windows follows reparse
// points for a plain open.
bool statPath(const QByteArray& path, struct statx& sx) {
  return ::statx(AT_FDCWD, path.constData(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) == 0;
}

FindEntry entryFor(const QString& name, const QByteArray& path, const struct statx& sx) {
  FindEntry entry;
  entry.name = name;
  entry.attributes = detail::attributesFrom(name, sx.stx_mode, detail::readDosAttribute(path));
  entry.size = S_ISDIR(sx.stx_mode) ? 0 : static_cast<std::int64_t>(sx.stx_size);
  // A file system may leave out a time that was asked for; stx_mask tells which fields were
  // filled, and the others stay kUnknownTime.
  if (sx.stx_mask & STATX_BTIME) entry.creationTime = fileTimeOf(sx.stx_btime);
  if (sx.stx_mask & STATX_ATIME) entry.lastAccessTime = fileTimeOf(sx.stx_atime);
  if (sx.stx_mask & STATX_MTIME) entry.lastWriteTime = fileTimeOf(sx.stx_mtime);
  return entry;
}

QString joined(const QString& folder, const QString& name) {
  return folder.endsWith(kSep) ? folder + name : folder + kSep + name;
}

// Lets unique_ptr close the folder on each way out of forEachMatch, including an exception thrown
// by the visitor.
struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

// Visits every entry of `folder` whose name answers to `pattern`, in readdir
// order. Returns the errno of opendir, 0 when the folder was read.
template <typename Visit>
int forEachMatch(const QString& folder, const QString& pattern, Visit visit) {
  std::unique_ptr<DIR, DirCloser> dir(::opendir(native(folder).constData()));
  if (!dir) return errno;
  while (const dirent* item = ::readdir(dir.get())) {
    const QString name = QFile::decodeName(item->d_name);
    // An empty pattern means every name; listPattern passes one for a path ending in the
    // separator.
    if (!pattern.isEmpty() && !matchesWildcard(name, pattern)) continue;
    struct statx sx {};
    const QByteArray path = native(joined(folder, name));
    // A dangling link fails the first call, which follows links, so the second describes the link
    // itself and the entry is still listed.
    if (!statPath(path, sx) && !(::statx(AT_FDCWD, path.constData(), AT_SYMLINK_NOFOLLOW,
                                         STATX_BASIC_STATS, &sx) == 0))
      continue;  // vanished between readdir and stat
    visit(entryFor(name, path, sx));
  }
  return 0;
}

bool passesFilter(std::uint32_t attributes, std::uint32_t filter) {
  constexpr std::uint32_t kFiltered = attr::Hidden | attr::System | attr::Directory;
  // What remains is the filtered bits the caller did not ask for. A hidden folder (0x12) with
  // filter 0x10 leaves 0x2 and is dropped; a read-only archive file (0x21) leaves 0 and passes any
  // filter.
  return (attributes & kFiltered & ~filter) == 0;
}

}  // namespace

QStringList listPattern(const QString& pathPattern, std::uint32_t attributeFilter) {
  QStringList names;
  if (pathPattern.isEmpty()) return names;
  const bool everyEntry = pathPattern.endsWith(kSep);
  // A plain name takes one statx instead of a folder scan, because matchesWildcard ignores case
  // and would also accept names differing only in case. Any statx failure, a dangling link
  // included, gives the empty list.
  if (!everyEntry && !hasWildcards(pathPattern)) {
    struct statx sx {};
    const QByteArray path = native(pathPattern);
    if (!statPath(path, sx)) return names;
    const FindEntry entry = entryFor(detail::lastComponent(pathPattern), path, sx);
    if (passesFilter(entry.attributes, attributeFilter)) names.append(entry.name);
    return names;
  }
  const QString folder = everyEntry ? pathPattern : detail::folderOf(pathPattern);
  const QString pattern = everyEntry ? QString() : detail::lastComponent(pathPattern);
  const int err = forEachMatch(folder, pattern, [&](const FindEntry& entry) {
    if (passesFilter(entry.attributes, attributeFilter)) names.append(entry.name);
  });
  // A folder that is not there counts as no matches; other errors, such as EACCES, must throw so
  // that an unreadable folder is not taken for an empty one.
  if (err != 0 && err != ENOENT && err != ENOTDIR)
    detail::throwFileError(err, folder, QStringLiteral("list the folder"));
  return names;
}

std::vector<FindEntry> findEntries(const QString& pathPattern) {
  std::vector<FindEntry> entries;
  if (pathPattern.isEmpty() || pathPattern.endsWith(kSep)) return entries;
  if (!hasWildcards(pathPattern)) {
    struct statx sx {};
    const QByteArray path = native(pathPattern);
    if (statPath(path, sx)) entries.push_back(entryFor(detail::lastComponent(pathPattern), path, sx));
    return entries;
  }
  // The returned errno is ignored on purpose: a folder that cannot be opened yields no entries, in
  // keeping with the promise not to throw.
  forEachMatch(detail::folderOf(pathPattern), detail::lastComponent(pathPattern),
               [&](const FindEntry& entry) { entries.push_back(entry); });
  return entries;
}

}  // namespace platform
