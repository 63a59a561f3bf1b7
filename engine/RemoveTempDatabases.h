#pragma once
// Deletes the leftover temporary copies of the database: the compacted and
// the backup copy beside the database, then the same two in the work folder
// (engine::TempDatabaseCandidates), each one only when File_Exist sees it.
// A backup copy beside the database (SHOP.BAK next to Shop.mdb) goes without
// a question; a hidden or system one is not seen and stays.
//
// True when every candidate found was deleted. The first deletion that fails
// shows the removal box, listing all four candidates and then why the
// deletion failed, and answers false:
// files deleted before it stay deleted, the ones after it are not tried.

#include "engine/db_compact_state.h"

bool RemoveTempDatabases(DBCompactState& state);
