#pragma once
// The exclusive-access probe: opens strDBPath exclusively for reading and
// writing through the program's database engine (workspace "" for "admin"
// with an empty password, type 2) and closes it again, to learn before
// anything is copied whether another application holds the database.
//
// True when the open and both closes succeeded. Any failure, whatever its
// cause, shows the probe box and answers false; the file is not changed.
// Nothing stays open either way.

#include "workfolder/db_compact_state.h"

bool HasExclusiveAccess(DBCompactState& state);
