#pragma once
// RepairCompactDatabase: the repair/compact run on strDBPath, with the work
// folder strWorkFolder (both already checked by the selection checks).
//
// A pass measures the database, makes sure that each drive the run writes
// to has room for what it writes there (space_check.h: else the "Need More
// Free Space" box; Retry picks another work folder and starts over, Cancel
// ends), probes for exclusive access, clears what earlier runs left, copies
// the database to the backup copy (work path of strBakName), has the
// database engine compact it into the compacted copy (work path of
// strNewName), puts the compacted copy in the database's place, removes the
// temporary copies (and a work folder that the choice made during this run,
// when a file is still in it), sets the database's attributes back and
// writes the six-line size report (size_report.h) into the results box.
//
// True only after all of that. Every other end is false, after a box of
// its own or of the procedure that failed; a disk-space query that fails
// ends it without one.
//
// Error trap: armed once the backup copy is in place; from then on, for the
// rest of the call (also over passes that start over), a failure goes to
// the "Error Compacting Database" box with its number and description and
// the run ends with false. Before that, a failure leaves the run and passes
// to the caller. The trap attempts no restore: until the replacement the
// database has not been touched.
//
// Departures from the Windows form, each to keep the user's database safe:
//   - the replacement writes the compacted file beside the database, gives
//     it the database's owner, group, permissions and extended attributes,
//     and renames it over the database in one step instead of deleting the
//     database first (file_replacement.h): a failed copy shows the replace
//     box and leaves the database as it was, and at no moment is the
//     database more open, or owned otherwise, than it was; where the work
//     folder is on the database's file system, the compacted copy itself
//     is renamed into place, with those same steps, instead of copied;
//   - the backup copy reaches the disk while the compaction runs, and the
//     run waits until it is there before it replaces the database; where
//     the work folder is on the database's file system and the database's
//     file has no other name, the backup is that file under a second name,
//     in a folder of the work folder only the user may enter
//     (SHOP.BAK.private), and moves out to SHOP.BAK once the database's
//     name shows the compacted file (linked_backup.h): nothing is copied;
//   - a database named through a symbolic link: the file the link names is
//     compacted and replaced, the link stays;
//   - the free-space test counts each drive's need: three times the size
//     when the work folder lies on the database's drive; what earlier runs
//     left counts as free, since the run clears it first;
//   - the compacted copy is created no more open than the database;
//   - a name whose temporary copies would pass the file system's limit is
//     refused before anything is copied;
//   - a run that fails after the backup while the database is still the
//     very file backed up, unchanged, removes its copies; a database that
//     changed meanwhile is not replaced;
//   - the boxes of the failed steps say why, the probe names its real
//     reason (HasExclusiveAccess.h);
//   - sizes are 64-bit;
//   - a folder is removed at the end only when a work-folder choice of this
//     very run made it and it is still the work folder;
//   - the backup copy, the compaction and the replacement each run on a
//     worker while the user-interface thread serves its event loop, and
//     prgRun shows how far the step got (yielding_work.h): a copy or
//     compaction of a large database takes seconds, and a window that
//     neither repaints nor answers meanwhile looks hung. The run's own
//     yields stay where they were.

#include <QString>
#include <functional>

#include "engine/yielding_work.h"
#include "engine/db_compact_state.h"

namespace engine {
// The results box: receives the whole text of the report.
using ResultsBox = std::function<void(const QString& text)>;
}  // namespace engine

// `prgRun` shows how far each long step got (none: shown nowhere).
bool RepairCompactDatabase(DBCompactState& state, const engine::ResultsBox& txtResults,
                           const engine::ProgressBar& prgRun = {});
