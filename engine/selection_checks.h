#pragma once
// The checks on the selection (ValidateSelections) and DoCompact: the
// checks and the run on the shared state, without a window, for the
// window's Start action and for mervane-cli alike.

#include "engine/RepairCompactDatabase.h"
#include "engine/db_compact_state.h"

namespace engine {

// Checks strDBPath and strWorkFolder, stopping at the first failed check with
// its box: empty path, not ending in ".MDB" or ".ACCDB", no such file, a database folder
// that cannot be written (a question: OK checks again, Cancel gives up), no
// work folder, a work folder that does not exist. Leaves strDBPath trimmed
// and strWorkFolder as Folder_Exist left it (no final separator).
bool ValidateSelections(DBCompactState& state);

// The checks and the run on the shared state as it stands, without the
// boxes of the window and without the view switch. False when the checks
// fail or a run is already under way, else the run's answer.
bool DoCompact(DBCompactState& state, const ResultsBox& txtResults, const ProgressBar& prgRun = {});

// Marks a run as under way for its lifetime, however it ends.
class RunInProgress {
 public:
  RunInProgress();
  ~RunInProgress();
  RunInProgress(const RunInProgress&) = delete;
  RunInProgress& operator=(const RunInProgress&) = delete;
};

// True while a run started by the Start action or DoCompact is under way.
bool IsRunInProgress();

}  // namespace engine
