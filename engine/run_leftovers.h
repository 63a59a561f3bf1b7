#pragma once
// What earlier runs of this database left when they were killed part-way:
// the copies the copier was still writing (beside the backup copy in the
// work folder, and beside the database file during a replacement or a
// restore), the compaction's temporary file beside the compacted copy, and
// the private folder of a backup that was a second name of the database's
// file (linked_backup.h), with what it holds.
// Every run clears them before it copies anything, so nothing piles up.
//
// Only names that this program makes, for this very database, are ever
// listed: a user's file of any other name is never touched, and neither is
// a copy that a live process is still writing. Needs strDBFile and the
// copy names.

#include <QString>
#include <QStringList>

#include "engine/db_compact_state.h"

namespace engine {

// Full paths of the leftovers there are now.
QStringList RunLeftovers(DBCompactState& state);

// Deletes them. One that cannot be deleted stays for a later run; it is no
// failure of this run, so nothing is shown.
void RemoveRunLeftovers(DBCompactState& state);

// The bytes that the run frees on the drive holding `folder` before it
// writes there: the leftovers above and the copies RemoveTempDatabases
// deletes. The free-space check counts them as free, so that what a killed
// run left never keeps the next run from starting.
double ReclaimableBytes(DBCompactState& state, const QString& folder);

}  // namespace engine
