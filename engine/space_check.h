#pragma once
// The free-space test of the run: does each drive the run writes to have
// room for what it writes there?
//
//   the work folder's drive:  the backup copy and the compacted copy, each
//                             counted at the database's size;
//   the database's drive:     the compacted copy, written beside the
//                             database before it takes the database's name
//                             (the database still exists meanwhile).
//
// When both are one drive, it needs three times the database's size. Free
// space is measured with Get_Disk_Space (through the run's seam); what the
// run clears before it writes (run_leftovers.h) counts as free. Equal is
// enough. Needs strDBFile and the copy names.

#include "engine/db_compact_state.h"

namespace engine {

enum class SpaceVerdict {
  Enough,
  WorkDriveShort,      // the work folder's drive lacks room: another folder may help
  DatabaseDriveShort,  // the database's own drive lacks room for the replacement
  QueryFailed,         // a drive could not be measured
};

struct SpaceCheck {
  SpaceVerdict verdict = SpaceVerdict::Enough;
  double neededOnWorkDrive = 0;      // bytes
  double neededOnDatabaseDrive = 0;  // bytes; 0 when it is the work folder's drive
};

SpaceCheck CheckFreeSpace(DBCompactState& state);

}  // namespace engine
