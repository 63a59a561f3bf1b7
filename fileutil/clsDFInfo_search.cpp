// clsDFInfo: file search and file records.
//
// Do_Pattern_Search walks a folder tree breadth-first: each folder's files
// that answer to the pattern become File_Records, and its sub-folders join
// the end of the folder list, which is walked in the order collected. One
// search records at most lngFileLimit files (32,768).
//
// The lists hold exactly the entries found (none after a search that found
// nothing); lngLastFolder and lngLastFile are the indices of their last
// entries, -1 when they are empty.
//
// A folder reached a second time through a symbolic link (a link to a
// folder above it, /proc/self/root, ...) is not collected again, so that a
// link loop cannot make the walk endless.
//
// On POSIX every folder lies below the one root "/", which stands for the
// drive part of a path: a record's folder is its path without the leading
// and the trailing "/", and a file in "/" itself has the folder "/".

#include <QDateTime>
#include <QFileInfo>
#include <QLocale>
#include <QSet>

#include "fileutil/clsDFInfo.h"
#include "platform/files.h"
#include "platform/ui.h"

namespace {

const QString kCurrentFolder = QStringLiteral(".");
const QString kParentFolder = QStringLiteral("..");
const QString kUnknownTime = QStringLiteral("<Unknown>");
constexpr int kEarliestYear = 1980;

bool isDotEntry(const QString& name) { return name == kCurrentFolder || name == kParentFolder; }

bool hasWildcard(const QString& pattern) {
  return pattern.contains(QLatin1Char('*')) || pattern.contains(QLatin1Char('?'));
}

// True when the user agrees to search from the root when no path was given.
bool askToStartAtRoot() {
  platform::MessageBox box;
  box.text = QStringLiteral("Need fully qualified path else the root of drive C:\\ ") +
             QStringLiteral("will become the starting point.  Do you want to continue?");
  box.title = QStringLiteral("Path Missing");
  box.buttons = platform::Buttons::YesNo;
  box.icon = platform::Icon::Error;
  box.secondIsDefault = true;
  return platform::ui().messageBox(box) == platform::kYes;
}

void showFileLimitMessage(std::int32_t limit) {
  platform::MessageBox box;
  box.text = QStringLiteral("File count has exceeded ") + QLocale().toString(limit) +
             QStringLiteral("\r\nCannot continue.");
  box.title = QStringLiteral("Too many files");
  box.buttons = platform::Buttons::OK;
  box.icon = platform::Icon::Warning;
  platform::ui().messageBox(box);
}

// The folder of a record: the folder part of the path without the root
// separator in front and without its final separator.
QString recordFolder(const QString& folderWithSeparator) {
  QString folder = folderWithSeparator;
  if (folder.size() > 1 && folder.endsWith(platform::kSep)) folder.chop(1);
  if (folder.size() > 1 && folder.startsWith(platform::kSep)) folder.remove(0, 1);
  return folder;
}

}  // namespace

void clsDFInfo::Do_Pattern_Search(QString& strPath) {
  QString strPattern = QStringLiteral("*.*");
  Do_Pattern_Search(strPath, strPattern);
}

void clsDFInfo::Do_Pattern_Search(QString& strPath, QString& strPattern) {
  strFolderList.clear();
  FileList.clear();
  lngFileCount = 0;
  lngLastFile = -1;
  lngLastFolder = -1;
  strVisitedFolders.clear();

  if (strPath.trimmed().isEmpty()) {
    if (!askToStartAtRoot()) return;
    strPath = QString(platform::kSep);
  }
  Search_Folder_Tree(strPath, strPattern);
}

void clsDFInfo::Search_Folder_Tree(QString& strPath, QString& strPattern) {
  strVisitedFolders.insert(QFileInfo(strPath.trimmed()).canonicalFilePath());
  if (!Search_One_Folder(strPath, strPattern)) return;
  // lngLastFolder grows while the walk runs: sub-folders collected on the
  // way are searched in their turn, which makes the walk breadth-first.
  for (std::int32_t index = 0; index <= lngLastFolder; ++index) {
    strPath = strFolderList[index];
    if (!Search_One_Folder(strPath, strPattern)) return;
  }
}

bool clsDFInfo::Search_One_Folder(QString& strPath, QString& strPattern) {
  strPath = Add_Trailing_Slash(strPath);
  if (!hasWildcard(strPattern)) strPattern = QLatin1Char('*') + strPattern + QLatin1Char('*');

  // Pass 1: the files that answer to the pattern. Folders answer to it too
  // and are set aside here.
  const std::vector<platform::FindEntry> matches = platform::findEntries(strPath + strPattern);
  for (std::size_t i = 0; i < matches.size(); ++i) {
    FindData = matches[i];
    const QString name = Remove_Nulls(FindData.name);
    if ((platform::getAttributes(strPath + name) & platform::attr::Directory) == 0) {
      if (lngFileCount >= lngFileLimit) {
        showFileLimitMessage(lngFileLimit);
        lngLastResult = 1;  // the search was closed
        return false;
      }
      ++lngFileCount;
      Add_File_Record(strPath + name);
    }
    lngLastResult = (i + 1 < matches.size()) ? 1 : 0;
  }

  // Pass 2: the sub-folders. It runs even when nothing in this folder
  // answered to the pattern, so that matching files further down are found.
  const std::vector<platform::FindEntry> entries =
      platform::findEntries(strPath + QLatin1Char('*'));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const QString name = Remove_Nulls(entries[i].name);
    if (!isDotEntry(name) &&
        (platform::getAttributes(strPath + name) & platform::attr::Directory) != 0 &&
        isFirstVisit(strPath + name)) {
      ++lngLastFolder;
      strFolderList.append(strPath + name);
    }
    lngLastResult = (i + 1 < entries.size()) ? 1 : 0;
  }
  if (!matches.empty() || !entries.empty()) lngLastResult = 1;  // the search was closed
  return true;
}

bool clsDFInfo::isFirstVisit(const QString& strFolder) {
  const QString real = QFileInfo(strFolder).canonicalFilePath();
  if (real.isEmpty()) return true;  // vanished: listing it will find nothing
  if (strVisitedFolders.contains(real)) return false;
  strVisitedFolders.insert(real);
  return true;
}

void clsDFInfo::Add_File_Record(const QString& strFullPath) {
  ++lngLastFile;
  File_Record record;
  const QString path = strFullPath.trimmed().toLower();
  const qsizetype lastSeparator = path.lastIndexOf(platform::kSep);
  record.strName = path.mid(lastSeparator + 1);
  record.strFolderPath = recordFolder(path.left(lastSeparator + 1));
  record.dblSize = static_cast<double>(FindData.size);
  record.strCreated = File_Time_Text(FindData.creationTime);
  record.strLastAccess = File_Time_Text(FindData.lastAccessTime);
  record.strLastWrite = File_Time_Text(FindData.lastWriteTime);
  record.strAttributes = Attribute_String(static_cast<std::int32_t>(FindData.attributes));
  FileList.push_back(record);
}

QString clsDFInfo::File_Time_Text(std::int64_t fileTime) {
  // File times are shown as the directory search delivers them, in UTC.
  const QDateTime utc = platform::fromFileTime(fileTime);
  lngLastResult = utc.isValid() ? 1 : 0;
  if (!utc.isValid() || utc.date().year() < kEarliestYear) return kUnknownTime;
  const QLocale locale;
  const QString date = locale.toString(utc.date(), QStringLiteral("dd-MMM-yyyy"));
  const QString time = locale.toString(utc.time(), QStringLiteral("h:mm AP")).toLower();
  return date + QLatin1Char(' ') + time;
}

QString clsDFInfo::Attribute_String(std::int32_t lngValue) {
  // The combinations a file or folder can show; any other bit, such as that
  // of a normal or compressed file, gives no letters.
  static const QSet<std::int32_t> kListed = {1,  2,  3,  4,  5,  6,  7,  16, 17, 18, 19, 20, 23,
                                             32, 33, 34, 35, 36, 48, 49, 50, 51, 52, 53, 54, 55};
  if (!kListed.contains(lngValue)) return {};
  struct Letter {
    std::uint32_t bit;
    QChar letter;
  };
  static const Letter kLetters[] = {
      {platform::attr::Directory, QLatin1Char('D')}, {platform::attr::ReadOnly, QLatin1Char('R')},
      {platform::attr::Hidden, QLatin1Char('H')},    {platform::attr::System, QLatin1Char('S')},
      {platform::attr::Archive, QLatin1Char('A')},
  };
  QString letters;
  for (const Letter& l : kLetters) {
    if ((static_cast<std::uint32_t>(lngValue) & l.bit) != 0) letters += l.letter;
  }
  return letters;
}
