// clsDFInfo: path text, existence tests and tree removal.
#include "core/failure.h"
#include "fileutil/clsDFInfo.h"
#include "platform/files.h"
#include "platform/ui.h"

namespace {

using platform::kSep;

// Listing filter of the tree removal: read-only, hidden, system, folder, archive.
constexpr std::uint32_t kEveryEntry = 0x37;

// The list position and count are 16-bit: the largest folder that can be handled.
constexpr qsizetype kMaxListEntries = 32767;

}  // namespace

QString clsDFInfo::Trim_Blanks(const QString& strText) {
  qsizetype first = 0, last = strText.size();
  while (first < last && strText.at(first) == QLatin1Char(' ')) ++first;
  while (last > first && strText.at(last - 1) == QLatin1Char(' ')) --last;
  return strText.mid(first, last - first);
}

QString clsDFInfo::Add_Trailing_Slash(QString strPath) {
  strPath = Trim_Blanks(strPath);
  if (!strPath.endsWith(kSep)) strPath += kSep;
  return strPath;
}

QString clsDFInfo::Remove_Trailing_Slash(QString strPath) {
  strPath = Trim_Blanks(strPath);
  if (strPath.endsWith(kSep)) strPath.chop(1);
  return strPath;
}

QString clsDFInfo::Remove_Nulls(const QString& strInput) {
  const qsizetype index = strInput.indexOf(QChar(0));
  if (index < 0) return strInput;
  if (index + 1 > kMaxListEntries)  // the position is kept in 16 bits
    throw mervane::Failure(mervane::errnum::kOverflow,
                           "Overflow: the text is cut at its first zero character, which lies "
                           "beyond position 32,767.");
  return strInput.left(index);
}

bool clsDFInfo::File_Exist(const QString& strSearchItem) {
  // An empty text names no file; the listing answers nothing for it.
  return !platform::listPattern(strSearchItem, 0).isEmpty();
}

bool clsDFInfo::Folder_Exist(QString& strFolder) {
  strFolder = Remove_Trailing_Slash(strFolder);
  const std::vector<platform::FindEntry> found = platform::findEntries(strFolder);
  if (found.empty()) {
    lngLastResult = 0;
    return false;
  }
  lngLastResult = 1;  // the search handle was closed
  return (found.front().attributes & platform::attr::Directory) != 0;
}

bool clsDFInfo::DelTree32(QString& strPathToDel) {
  if (strPathToDel.endsWith(kSep)) strPathToDel.chop(1);
  // An empty path (also what "/" becomes) would list the root of the whole
  // file system: refuse it rather than empty the machine.
  if (strPathToDel.isEmpty()) return false;
  try {
    QStringList entries;
    const QStringList names = platform::listPattern(strPathToDel + kSep + QStringLiteral("*.*"),
                                                    kEveryEntry);
    for (const QString& name : names) {
      if (name != QLatin1String(".") && name != QLatin1String(".."))
        entries.append(strPathToDel + kSep + name);
      platform::ui().yield();
    }
    // The count is 16-bit: a larger folder fails before anything is deleted.
    if (entries.size() > kMaxListEntries) return false;
    for (QString entry : entries) {
      if (platform::isSymbolicLink(entry)) {
        // The link goes, never what it points to outside the tree.
        platform::deleteFile(entry);
      } else if (platform::getAttributes(entry) & platform::attr::Directory) {
        DelTree32(entry);  // a sub-folder that stays makes the removal below fail
      } else {
        platform::setAttributes(entry, 0);
        platform::deleteFile(entry);
      }
    }
    // With exactly 32,767 entries the 16-bit position overflows as it steps
    // past the last one, after every entry was handled.
    if (entries.size() == kMaxListEntries) return false;
    // A volume root (the drive of the Windows form) is emptied, never removed.
    if (!platform::isVolumeRoot(strPathToDel)) platform::removeFolder(strPathToDel);
    return true;
  } catch (const mervane::Failure&) {
    return false;
  }
}
