#pragma once
// RepairCompactDatabase: the repair/compact run on strDBPath, with the work
// folder strWorkFolder (both already checked by the selection checks).
//
// A pass measures the database, makes sure that the work folder's drive has
// twice its size free (else the "Need More Free Space" box: Retry picks
// another work folder and starts over, Cancel ends), probes for exclusive
// access, clears leftover copies, copies the database to the backup copy
// (work path of strBakName), has the database engine compact it into the
// compacted copy (work path of strNewName), puts the compacted copy in the
// database's place, removes the temporary copies (and a work folder that
// the choice made during this run, when a file is still in it), sets the
// database's attributes and permission bits back and writes the six-line
// size report (size_report.h) into the results box.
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
//   - the replacement copies the compacted file over the database in one
//     step instead of deleting the database first (file_replacement.h): a
//     failed copy shows the replace box and leaves the database as it was;
//   - sizes are 64-bit;
//   - the permission bits are set back along with the attributes;
//   - a folder is removed at the end only when a work-folder choice of this
//     very run made it and it is still the work folder.

#include <QString>
#include <functional>

#include "workfolder/db_compact_state.h"

namespace engine {
// The results box: receives the whole text of the report.
using ResultsBox = std::function<void(const QString& text)>;
}  // namespace engine

bool RepairCompactDatabase(DBCompactState& state, const engine::ResultsBox& txtResults);
