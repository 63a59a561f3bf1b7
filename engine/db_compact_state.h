#pragma once
// The shared state of the repair/compact module: the database path, the work
// folder and the names and sizes of one run. One instance is owned by the
// shell and handed by reference to the work-folder choice and the run, so that
// no loose globals carry it. At start all texts are empty, numbers 0 and flags
// false.

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

#include "fileutil/clsDFInfo.h"
#include "platform/files.h"

struct DBCompactState {
  QString strDBPath;          // full path of the database
  QString strWorkFolder;      // the work folder as typed, read, or chosen
  QString strDBFolder;        // folder part of strDBPath, with its final separator
  QString strDBName;          // file-name part of strDBPath, upper-cased
  QString strNewName;         // name of the compacted copy (…NEW)
  QString strBakName;         // name of the backup copy (…BAK)
  QString strTempFolderName;  // random name of a folder the choice made at a volume root
  bool blnMadeWorkFolder = false;
  // Sizes in bytes. 64-bit so that a database of 2 GiB cannot overflow them.
  std::int64_t lngOrigSize = 0;
  std::int64_t lngNewSize = 0;
  // The file strDBPath names, symbolic links resolved, and what it was when
  // the backup copy was taken: the run copies, replaces and restores that
  // very file, leaves a link as it is, and refuses to replace a database
  // that changed or was swapped meanwhile. Set by the run on every pass.
  QString strDBFile;
  std::optional<platform::FileIdentity> dbFileAtBackup;
  // The private folder in the work folder that holds the backup while it is
  // a second name of the database's file (linked_backup.h); empty while the
  // backup is a copy in the work folder itself. Set by the run.
  QString strBackupFolder;
  // What the last repair could not bring through, set by the run when it
  // replaced the database: the window and mervane-cli tell the user of it
  // beyond the report's own lines.
  struct RepairLosses {
    std::int64_t rows = 0;    // rows left out
    std::int64_t pages = 0;   // pages of rows that could not be read (their rows uncounted)
    std::int64_t values = 0;  // memo and OLE values emptied
    std::int64_t other = 0;   // tables, indexes' uniqueness, relationships, the header, names
    QString keptOriginal;     // where the damaged original is kept
    bool any() const { return rows + pages + values + other > 0; }
  };
  RepairLosses lastRepairLosses;
  // Set by the run when it ended on a read, write or flush that failed (the
  // disk or the network), with the database as it was.
  bool blnDiskFailed = false;
  // The shared file-utility object; lives from start-up to the exit sequence.
  std::unique_ptr<clsDFInfo> objDFInfo;
};
