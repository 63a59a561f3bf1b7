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

#include "workfolder/db_compact_state.h"

namespace engine {

// Sets strDBFolder (up to and including the last separator; empty when there
// is none) and strDBName (the rest, upper-cased) from strDBPath.
void SetDatabaseNames(DBCompactState& state);
// Sets strNewName and strBakName from strDBName.
void SetCopyNames(DBCompactState& state);

// The work path of `name`.
QString WorkPath(DBCompactState& state, const QString& name);
QString BackupPath(DBCompactState& state);     // work path of strBakName
QString CompactedPath(DBCompactState& state);  // work path of strNewName

// The leftover copies, in the order they are deleted and listed: the
// compacted and the backup copy beside the database, then in the work folder.
QStringList TempDatabaseCandidates(DBCompactState& state);

}  // namespace engine
