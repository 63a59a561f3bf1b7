#pragma once
// Why the run cannot have the database, in words the user can act on. The
// exclusive-access probe asks these so that its box names the real reason:
// another program holding the database is only one of several.

#include <QString>

#include "core/failure.h"

namespace engine {

// True when the engine refused the exclusive open because another program
// holds the database (open, locked, or through its lock file).
bool IsHeldByAnotherProgram(const mervane::Failure& refusal);

// The reason of a refused exclusive open of `dbFile` that is not another
// program: not a regular file, not a database, a read-only medium, a
// read-only file, no permission to write; else the engine's own words.
QString RefusalReason(const QString& dbFile, const mervane::Failure& refusal);

// What keeps the run from replacing `dbFile` by its compacted copy although
// it opened exclusively: a read-only file (the administrator may open one
// for writing), or an owner and group that this account could not give the
// compacted copy, so that the database would change hands. Empty when
// nothing stands in the way.
QString ReplacementObstacle(const QString& dbFile);

}  // namespace engine
