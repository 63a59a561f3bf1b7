#pragma once
// Names of the run's files, shared by the run and the procedures it calls.
//
// A file in the work folder is the work folder with exactly one final
// separator (Add_Trailing_Slash: blanks trimmed) followed by the name, so the
// same file is named whether or not strWorkFolder ends in "/" (the selection
// checks take it off; the work-folder choice leaves it on).
//
// For /data/Shop.mdb: strDBFolder "/data/", strDBName "SHOP.MDB",
// strNewName "SHOP.NEW" (the compacted copy), strBakName "SHOP.BAK" (the
// backup copy).

#include <QString>
#include <QStringList>

#include "engine/db_compact_state.h"

namespace engine {

// Sets strDBFolder (up to and including the last separator; empty when there
// is none) and strDBName (the rest, upper-cased) from strDBPath.
void SetDatabaseNames(DBCompactState& state);
// Sets strNewName and strBakName from strDBName.
void SetCopyNames(DBCompactState& state);

// The work path of `name`.
QString WorkPath(DBCompactState& state, const QString& name);
// Work path of strBakName; while the backup is a second name of the
// database's file, strBakName in strBackupFolder.
QString BackupPath(DBCompactState& state);
QString CompactedPath(DBCompactState& state);  // work path of strNewName
// The private folder that holds the backup while it is a second name of the
// database's file: strBakName + ".private" ("SHOP.BAK.private").
QString BackupFolderName(const QString& bakName);
QString BackupFolderPath(DBCompactState& state);  // its work path

// The leftover copies, in the order they are deleted and listed: the
// compacted and the backup copy beside the database, then in the work folder.
QStringList TempDatabaseCandidates(DBCompactState& state);

// Sets strDBFile: the file strDBPath names, symbolic links resolved.
void SetDatabaseFile(DBCompactState& state);
// The folder of strDBFile, with its final separator: where the replacement
// writes the compacted copy before it takes the database's name.
QString DatabaseFileFolder(const DBCompactState& state);

// The compaction writes the compacted copy under a temporary name beside
// it first: the copy's name, "." and eight hex digits, ".tmp" (the engine's
// output file names it so).
bool IsCompactionTemporaryName(const QString& fileName, const QString& compactedName);

// True when every name the run gives a file for a while (the copies being
// written in the work folder and beside the database file, the
// compaction's temporary file) fits the limit of its file system. The run
// refuses a database whose names do not fit before it copies anything,
// rather than fail half-way for a reason no one could guess. Needs
// strDBFile and the copy names.
bool TemporaryNamesFit(DBCompactState& state);
// The longest database name, in characters of the English alphabet (bytes
// as the file system counts them), for which they would all fit.
int LongestFittingDatabaseName(DBCompactState& state);

}  // namespace engine
