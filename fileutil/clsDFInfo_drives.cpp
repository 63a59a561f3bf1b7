// clsDFInfo: drive queries and path abbreviation.
//
// "Drive letter" members on POSIX. A drive is a mounted file system and its
// root is its mount point (platform/volumes.h):
//   - the drive list holds each mount point of a real file system with a
//     final "/" (the form of "C:\"), each followed by a code-0 character,
//     and one more code-0 character at the end;
//   - a path names a drive when it is absolute (the Windows form's "X:"
//     test); its drive is the file system that holds it;
//   - where the Windows form writes back a letter and colon ("C:"), this
//     class writes back the mount point without a final "/" ("/" for the
//     root file system);
//   - mount points are compared exactly: POSIX paths are case-sensitive.
// The description texts of these members are in clsDFInfo_descriptions.h.

#include <QStringList>
#include <optional>

#include "fileutil/clsDFInfo.h"
#include "platform/files.h"
#include "platform/volumes.h"

namespace {

const QChar kNul(0);

bool namesADrive(const QString& path) { return path.startsWith(platform::kSep); }

QString rootWithSeparator(const QString& mountPoint) {
  return mountPoint.endsWith(platform::kSep) ? mountPoint : mountPoint + platform::kSep;
}

// Position (from 1) of the first separator in `text` at or after position
// `from`, 0 when there is none.
qsizetype separatorFrom(const QString& text, qsizetype from) {
  return text.indexOf(platform::kSep, from - 1) + 1;
}

}  // namespace

QString clsDFInfo::Available_Drives() {
  const std::vector<platform::MountEntry> volumes = platform::realVolumes();
  QString list;
  for (const platform::MountEntry& volume : volumes) {
    list += rootWithSeparator(volume.mountPoint) + kNul;
  }
  if (!list.isEmpty()) list += kNul;
  lngLastResult = list.isEmpty() ? 0 : static_cast<std::int32_t>(list.size() - 1);
  return list;
}

bool clsDFInfo::Drive_Exist(QString strTmpSource) {
  if (!namesADrive(strTmpSource)) return false;
  const std::optional<platform::MountEntry> volume = platform::volumeOf(strTmpSource);
  const QStringList roots = Available_Drives().split(kNul, Qt::SkipEmptyParts);
  return volume && roots.contains(rootWithSeparator(volume->mountPoint));
}

std::int32_t clsDFInfo::Type_Of_Drive(QString& strDriveLtr) {
  if (strDriveLtr.trimmed().isEmpty()) return platform::kDriveUnknown;
  const std::optional<platform::MountEntry> volume = platform::volumeOf(strDriveLtr.trimmed());
  if (!volume) return platform::kDriveNoRootDir;
  strDriveLtr = volume->mountPoint;
  const std::int32_t code = platform::driveTypeOf(*volume);
  return (code >= 1 && code <= 6) ? code : platform::kDriveUnknown;
}

bool clsDFInfo::File_ExistOLD(const QString& strSearchItem) {
  const QString trimmed = strSearchItem.trimmed();
  if (trimmed.isEmpty()) return false;
  if (!Drive_Exist(trimmed)) return false;
  if (!namesADrive(trimmed)) return false;
  QString drive = trimmed;
  const std::int32_t code = Type_Of_Drive(drive);
  if (code < 1 || code > 6) return false;

  // The folder part must exist, unless the item lies in the root folder.
  const qsizetype lastSeparator = strSearchItem.lastIndexOf(platform::kSep) + 1;
  if (lastSeparator > 1) {
    QString folder = strSearchItem.left(lastSeparator);
    if (!Folder_Exist(folder)) return false;
  }

  // Any entry at all answers, folders, hidden files and pattern matches too.
  const bool found = !platform::findEntries(strSearchItem).empty();
  lngLastResult = found ? 1 : 0;
  return found;
}

QString clsDFInfo::Shrink_2_Fit(const QString& strInText, const std::int16_t& intMaxLen) {
  const QString text = strInText.trimmed();
  if (intMaxLen >= text.size()) return text;

  const qsizetype p = separatorFrom(text, 3);
  const QString head = text.left(p) + QStringLiteral("...");
  const qsizetype start = p + 1;
  const qsizetype limit = intMaxLen - p - 3;

  // Drop leading components until the rest fits. A pass that finds no
  // separator, or one that would drop nothing (the rest already begins with
  // the separator found), ends the loop.
  QString rest = text;
  bool dropped = false;
  do {
    const qsizetype next = separatorFrom(rest, start);
    if (next <= 1) break;
    rest = rest.mid(next - 1);
    dropped = true;
  } while (limit < rest.size());

  // Nothing dropped: the text cannot be shortened at a separator, and the
  // head followed by the whole text would show its start twice.
  return dropped ? head + rest : text;
}
