#pragma once
// The backup without a copy. Where the work folder lies on the database's
// file system and the database's file has no other name, the backup is a
// second name of that file (platform::backUpFile), made in a folder of the
// work folder that only the user running the repair may enter,
// SHOP.BAK.private/SHOP.BAK: no byte is copied and none flushed. The run
// only reads the database and replaces it by a rename, so the file the
// backup names is never written, and holds the original bytes exactly as a
// copy would.
//
// Once the database's name shows another file (the compacted copy, or a
// restored one), the backup is the old file's only name: it moves out to
// the work path of strBakName, where a copy would have been, and the
// private folder goes. A run that ends while the backup still names the
// database's own file drops that name: it backs up nothing the database
// does not hold. Elsewhere the backup is a copy in the work folder, as it
// always was. Needs strDBFile, the copy names and strWorkFolder.

#include <QStringList>

#include "engine/db_compact_state.h"

namespace engine {

// Makes the private folder and sets strBackupFolder where the backup can
// be a second name of the database's file; otherwise clears it, and the
// backup is a copy in the work folder.
void PrepareBackupFolder(DBCompactState& state);

// After the database's name may have moved to another file, and at the end
// of every pass: moves the backup out of the private folder when it no
// longer names the database's file, drops it when it still does, and
// removes the folder once empty (strBackupFolder is then cleared). A move
// that fails leaves the backup where it is, and BackupPath still finds it.
void SettleBackup(DBCompactState& state);

// What a killed run left in the private folder: the backup and the copies
// begun beside it. Only names the run makes there, for this database.
QStringList BackupFolderLeftovers(DBCompactState& state);

// Removes the private folder a killed run left, once emptied.
void RemoveEmptyBackupFolder(DBCompactState& state);

}  // namespace engine
