#pragma once
// The Start action of the main window ("Start Repair/Compact"), the checks
// on the selection, and DoCompact.
//
// Start action: take the two boxes' texts, as the window handed them over
// when Start was pressed, into strDBPath and strWorkFolder, check them
// (ValidateSelections), run RepairCompactDatabase with the window's results
// box and, after a successful run, switch the window to its results view. A
// failed or cancelled run leaves the window as it was. It reads no widget:
// it tells the window what to show through the window's own methods.
//
// While a run is under way the window's event loop is served (the run's
// yields, and the wait for each long step on its worker), so a click can
// arrive inside it. A second press of Start then does nothing (no run begins
// inside a run), and Exit is refused with a box (RefuseExitDuringRun): the
// exit sequence would otherwise delete the work folder the run is using.
// A failure that reaches the Start action is reported in a box by the
// button's handler guard (handler_guard.h) and the program keeps running.

#include "engine/RepairCompactDatabase.h"
#include "engine/db_compact_state.h"
#include "engine/selection_checks.h"
#include "platform/ui.h"
#include "shell/start_selection.h"

class frmDBMaint;

namespace shell {

// The checks and DoCompact live in the engine (selection_checks.h), so
// that mervane-cli runs them without a window.
using engine::DoCompact;
using engine::IsRunInProgress;
using engine::ValidateSelections;

// What a press of btnCompact does, with the boxes' texts of that press. A
// run that replaced the database but lost data (a repair of a damaged one)
// is told in a box before the results view shows, and the results view
// then says so too (frmDBMaint::ShowResultsViewWithLosses).
void StartAction(frmDBMaint& form, DBCompactState& state, const StartSelection& selection);

// The box a repair with losses shows: how many rows and long values were
// lost, and where the damaged original is kept.
platform::MessageBox RepairedWithLossesBox(const DBCompactState::RepairLosses& lost);

// Called by Exit: during a run, shows the box saying that Exit must wait and
// answers true (Exit then does nothing); otherwise answers false.
bool RefuseExitDuringRun();

}  // namespace shell
