#pragma once
// The exclusive-access probe: opens strDBPath exclusively for reading and
// writing through the program's database engine (workspace "" for "admin"
// with an empty password, type 2) and closes it again, to learn before
// anything is copied whether another application holds the database.
//
// True when the open and both closes succeeded and nothing keeps the run
// from replacing the database. Otherwise a box and false; the file is not
// changed and nothing stays open. The box names the real reason:
//   - another program holds the database: the probe box ("Database is
//     currently being accessed by another application"), with the engine's
//     word on which program (or why it could not be sure) on a line of its
//     own;
//   - anything else (not a database, not a regular file, read-only, on a
//     read-only medium, no permission to write, an owner this account could
//     not give the compacted copy): a box of the same title that says so.

#include "engine/db_compact_state.h"

bool HasExclusiveAccess(DBCompactState& state);
