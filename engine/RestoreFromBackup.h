#pragma once
// Puts the backup copy (the work path of strBakName) back in place of
// strDBPath and sets the database's saved attributes on it; used when the
// compaction left no copy. Yields before and after the copy, with the busy
// cursor on around it.
//
// True when the backup stands at strDBPath with `intAttributes` set.
// Failures:
//   - the database cannot be replaced (not there, read-only, held by
//     another program) or another step raises: false, no message, nothing
//     copied, the busy cursor left as it was (the run turns it off);
//   - the copy does not put the backup in place (the backup is missing, the
//     disk is full, the database changed since the backup was taken): the
//     restore box, with the cause on a line of its own, and false. The
//     database then is still the one that was there: it is replaced in one
//     step (file_replacement.h), never deleted first, and the backup copy
//     stays in the work folder.
// The restored database keeps the owner, permissions and extended
// attributes of the database it replaces; a symbolic link stays a link.

#include <cstdint>

#include "engine/db_compact_state.h"

// `intAttributes`: the attribute bits the run saved; not changed.
bool RestoreFromBackup(DBCompactState& state, const std::int16_t& intAttributes);
