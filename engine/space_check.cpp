/*
 * Works out how many bytes a run needs on each drive and compares that with what the drive can
 * offer. CheckFreeSpace sets both needs first, then measures the work folder's drive and, if
 * anything is still needed there, the database's drive. The first test that fails settles the
 * verdict.
 */
#include "engine/space_check.h"

#include "engine/run_leftovers.h"
#include "engine/run_seams.h"
#include "engine/work_paths.h"
#include "platform/volumes.h"

namespace engine {

namespace {

// The free bytes of `folder`'s drive plus what the run clears there first;
// false when the drive cannot be measured.
bool availableSpace(DBCompactState& state, const QString& folder, double& available) {
  double total = 0, free = 0, used = 0;
  if (!runSeams().diskSpace(*state.objDFInfo, folder, total, free, used)) return false;
  available = free + ReclaimableBytes(state, folder);
  return true;
}

}  // namespace

SpaceCheck CheckFreeSpace(DBCompactState& state) {
  SpaceCheck check;
  const double size = static_cast<double>(state.lngOrigSize);
  const QString databaseFolder = DatabaseFileFolder(state);
  check.neededOnWorkDrive = 2.0 * size;
  check.neededOnDatabaseDrive = size;
  // One shared drive must carry both needs: for a database of 100 bytes, 200 + 100 = 300 there and
  // 0 on the other.
  if (platform::sameVolume(state.strWorkFolder, databaseFolder)) {
    check.neededOnWorkDrive += check.neededOnDatabaseDrive;
    check.neededOnDatabaseDrive = 0;
  }
  double available = 0;
  if (!availableSpace(state, state.strWorkFolder, available)) {
    check.verdict = SpaceVerdict::QueryFailed;
    return check;
  }
  if (check.neededOnWorkDrive > available) {
    check.verdict = SpaceVerdict::WorkDriveShort;
    return check;
  }
  // Nothing is left to test, and the verdict still has its initial value, Enough.
  if (check.neededOnDatabaseDrive == 0) return check;
  if (!availableSpace(state, databaseFolder, available)) {
    check.verdict = SpaceVerdict::QueryFailed;
  } else if (check.neededOnDatabaseDrive > available) {
    check.verdict = SpaceVerdict::DatabaseDriveShort;
  }
  return check;
}

}  // namespace engine
