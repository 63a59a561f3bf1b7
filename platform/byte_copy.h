#pragma once
// Internal: the bytes of one open file written into another, and the
// record of why the last copy of this thread failed (lastCopyFailure).

#include <QString>
#include <sys/types.h>

namespace platform::detail {

// Writes the whole of `from` (`size` bytes as measured, and whatever it
// grew by meanwhile) into the empty file `to`. Returns 0, or the errno of
// the failure (ENOSPC for a write that stopped short).
int copyContents(int from, int to, off_t size);

// Records "<what> \"<path>\": <the system's description of err>." as the
// last copy failure and returns false, for `return copyFailed(...)`.
bool copyFailed(int err, const QString& what, const QString& path);
// Records a refusal that is no system error, in the caller's words.
bool copyRefused(const QString& description);

}  // namespace platform::detail
