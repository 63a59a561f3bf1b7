#pragma once
// Internal: the bytes of one open file written into another, and the
// record of why the last copy of this thread failed (lastCopyFailure).

#include <QString>
#include <sys/types.h>

namespace platform::detail {

// What copyContents returns, beside an errno, when the copy is not whole.
inline constexpr int kCopyEndedEarly = -1;  // a read found the end before `size`
inline constexpr int kSourceChanged = -2;   // the source is now shorter than `size`
inline constexpr int kCopyDiffers = -3;     // the copy read back is not the source

// Writes the whole of `from` (`size` bytes as measured, and whatever it
// grew by meanwhile) into the empty file `to`, then reads both back and
// compares them: 0 only when `to` holds exactly the bytes `from` holds. Otherwise the errno of the failure
// (ENOSPC for a write that stopped short) or one of the codes above.
int copyContents(int from, int to, off_t size);

// The words for a copyContents failure: the system's description of an
// errno, or what the codes above mean.
QString describeCopyError(int err);

// Records "<what> \"<path>\": <the system's description of err>." as the
// last copy failure and returns false, for `return copyFailed(...)`.
bool copyFailed(int err, const QString& what, const QString& path);
// Records a refusal that is no system error, in the caller's words.
bool copyRefused(const QString& description);

}  // namespace platform::detail
