#pragma once
// The work-folder choice: the user picks a temporary work folder in the
// folder browser. A bare volume root ("/" or a mount point) is never used
// as it is: a fresh folder "_" + 7 capital letters is made in it. A folder
// in which a probe file cannot be written and deleted is refused, and the
// user may pick again.
//
// Writes into `state`: strWorkFolder (the chosen folder with a final
// separator; empty after a cancel; the refused folder after the user
// declined to pick again), strTempFolderName (the name of a folder made at a
// root) and blnMadeWorkFolder (the last attempt made the folder itself).
// Uses state.objDFInfo, which must be set. Writes no setting.

#include "engine/db_compact_state.h"

// True when a writable work folder was chosen. False when the user cancelled
// the browser or declined to pick again after a refusal. A folder that
// cannot be made at a volume root throws (mervane::Failure) to the caller,
// with strWorkFolder already naming it and blnMadeWorkFolder false.
bool SelectWorkFolder(DBCompactState& state);
