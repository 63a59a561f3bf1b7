#pragma once
// The Start action of the main window ("Start Repair/Compact"), the checks
// on the selection, and DoCompact.
//
// Start action: take the two boxes' texts into strDBPath and strWorkFolder,
// check them (ValidateSelections), run RepairCompactDatabase with the
// window's results box and, after a successful run, switch the window to its
// results view. A failed or cancelled run leaves the window as it was.
//
// While a run is under way it yields to the event queue, so a click can
// arrive inside it. A second press of Start then does nothing (no run begins
// inside a run), and Exit is refused with a box (RefuseExitDuringRun): the
// exit sequence would otherwise delete the work folder the run is using.
// A failure that reaches the Start action is reported in a box by the
// window's handler guard (handler_guard.h) and the program keeps running.

#include "engine/RepairCompactDatabase.h"
#include "platform/ui.h"
#include "engine/selection_checks.h"
#include "engine/db_compact_state.h"

class frmDBMaint;

namespace shell {

// The checks and DoCompact live in the engine (selection_checks.h), so
// that mervane-cli runs them without a window.
using engine::DoCompact;
using engine::IsRunInProgress;
using engine::ValidateSelections;

// The click handler of btnCompact. A run that replaced the database but
// lost data (a repair of a damaged one) is told in a box before the results
// view shows, and the results view then says so too
// (frmDBMaint::ShowResultsViewWithLosses).
void StartAction(frmDBMaint& form, DBCompactState& state);

// The box a repair with losses shows: how many rows and long values were
// lost, and where the damaged original is kept.
platform::MessageBox RepairedWithLossesBox(const DBCompactState::RepairLosses& lost);

// Called by Exit: during a run, shows the box saying that Exit must wait and
// answers true (Exit then does nothing); otherwise answers false.
bool RefuseExitDuringRun();

}  // namespace shell
