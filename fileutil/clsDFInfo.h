#pragma once
// clsDFInfo: the file, folder and drive utility class.
//
// One shared instance (objDFInfo) lives from start-up to exit; other callers
// make short-lived instances. Members keep the names of the class's published
// interface. Text is QString; "by reference (changed)" parameters are QString&
// and are written back exactly as documented per member. Paths use the
// platform separator ("/" on POSIX, platform::kSep); "drive" means the
// volume (file system) that holds a path, as platform/ maps it.
//
// The members are implemented in several files, one concern each:
//   clsDFInfo_paths.cpp    Add/Remove_Trailing_Slash, Remove_Nulls, File_Exist,
//                          Folder_Exist, DelTree32
//   clsDFInfo_temp.cpp     IsThisRestricted, Create_Temp_Name,
//                          Create_A_Temp_File, BrowseForFolder
//   clsDFInfo_disk.cpp     Get_Disk_Space, Get_Volume_Info, Hi_Word, Lo_Word, Hex_Pad
//   clsDFInfo_drives.cpp   Available_Drives, Drive_Exist, Type_Of_Drive,
//                          File_ExistOLD, Shrink_2_Fit
//   clsDFInfo_search.cpp   Do_Pattern_Search and its private helpers,
//                          Attribute_String

#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstdint>
#include <vector>

#include "platform/files.h"

class QWidget;

// One file found by Do_Pattern_Search.
struct File_Record {
  QString strName;        // file name, lower case
  QString strFolderPath;  // folder, lower case, no drive part, no leading/trailing separator
  double dblSize = 0;     // bytes
  QString strAttributes;  // Attribute_String of the attribute bits
  QString strCreated;     // File_Time_Text of the creation time
  QString strLastAccess;
  QString strLastWrite;
};

// The writability probe's named form, for file systems that cannot make a
// file without a name: "_Test.$$$" (or, when that name is taken, another of
// the same kind) made, written and deleted in `folderWithSeparator`. Throws
// when no probe file can be made or removed.
void probeWithNamedFile(const QString& folderWithSeparator);

class clsDFInfo {
 public:
  clsDFInfo() = default;

  // --- paths, existence, tree removal ---
  QString Add_Trailing_Slash(QString strPath);
  QString Remove_Trailing_Slash(QString strPath);
  QString Remove_Nulls(const QString& strInput);
  bool File_Exist(const QString& strSearchItem);
  // "Test for the existance of a folder.  Returns True or False"
  bool Folder_Exist(QString& strFolder);
  bool DelTree32(QString& strPathToDel);

  // --- writability probe, temporary names, folder browser ---
  bool IsThisRestricted(const QString& strPath);
  QString Create_Temp_Name(std::int16_t& intLength);
  QString Create_A_Temp_File(QString& strTEMP_Folder, QString& strTEMP_File, QString& strPrefix);
  QString Create_A_Temp_File(QString& strTEMP_Folder, QString& strTEMP_File);  // prefix omitted
  QString BrowseForFolder(const QString& strPrompt);
  QString BrowseForFolder();  // prompt omitted: "Browse for work area"

  // --- disk space and volume information ---
  bool Get_Disk_Space(QString strPath, double& dblTotalSpace, double& dblFreeSpace,
                      double& dblUsedSpace);
  QVariant Get_Volume_Info(QString& strDriveLtr, QString& strVolName, QString& strFileSysType,
                           QString& strVolSN);
  // Private helpers of Get_Volume_Info, public so that they can be tested.
  static std::int32_t Hi_Word(std::int32_t value);
  static std::int32_t Lo_Word(std::int32_t value);
  static QString Hex_Pad(std::int32_t lngHexValue, std::int16_t intPadCount,
                         std::int16_t intWidth, bool blnPadLeft);

  // --- drive queries and path abbreviation ---
  QString Available_Drives();
  bool Drive_Exist(QString strTmpSource);
  std::int32_t Type_Of_Drive(QString& strDriveLtr);
  bool File_ExistOLD(const QString& strSearchItem);
  QString Shrink_2_Fit(const QString& strInText, const std::int16_t& intMaxLen);

  // --- file search and file records ---
  void Do_Pattern_Search(QString& strPath, QString& strPattern);
  void Do_Pattern_Search(QString& strPath);  // pattern omitted: "*.*"
  QString Attribute_String(std::int32_t lngValue);
  // Read access to the last search's results (the class's own interface has none).
  const std::vector<File_Record>& FileRecords() const { return FileList; }
  const QStringList& FolderList() const { return strFolderList; }
  std::int32_t FileCount() const { return lngFileCount; }
  // The most files one search records (32,768). Tests lower it so that they
  // need not create tens of thousands of files.
  void SetFileLimit(std::int32_t lngLimit) { lngFileLimit = lngLimit; }

  // The return value of the last operating-system call made by this instance.
  std::int32_t LastResult() const { return lngLastResult; }

  // Why the last IsThisRestricted found the folder restricted, when the
  // cause is a fault of the place rather than a refusal of access (a full
  // disk, no free inodes, a read-only mount, a failing disk): the system's
  // words, for the box to show under its own. Empty otherwise.
  const QString& RestrictionCause() const { return strRestrictionCause; }

  // Owner window of the folder browser (the main window); may stay null.
  void SetBrowseOwner(QWidget* owner) { browseOwner_ = owner; }

 private:
  // The text without leading and trailing blanks (spaces only; tabs stay).
  static QString Trim_Blanks(const QString& strText);

  // file search helpers
  void Search_Folder_Tree(QString& strPath, QString& strPattern);
  bool Search_One_Folder(QString& strPath, QString& strPattern);
  void Add_File_Record(const QString& strFullPath);
  bool isFirstVisit(const QString& strFolder);
  QString File_Time_Text(std::int64_t fileTime);

  std::int32_t lngLastResult = 0;
  QString strRestrictionCause;
  QWidget* browseOwner_ = nullptr;

  // file-search state
  QStringList strFolderList;
  std::int32_t lngLastFolder = -1;
  std::vector<File_Record> FileList;
  std::int32_t lngLastFile = -1;
  std::int32_t lngFileCount = 0;
  std::int32_t lngFileLimit = 32768;
  platform::FindEntry FindData;  // the entry the folder search has just read
  QSet<QString> strVisitedFolders;  // real paths of the folders collected, against link loops
};
