#pragma once
// Internal: the bytes of one open file written into another, and the
// words a copy answers with when it fails.

#include <QString>
#include <sys/types.h>

#include "platform/files.h"

namespace platform::detail {

// What copyContents returns, beside an errno, when the copy is not whole.
inline constexpr int kCopyEndedEarly = -1;  // a read found the end before `size`
inline constexpr int kSourceChanged = -2;   // the source is now shorter than `size`
inline constexpr int kCopyDiffers = -3;     // the copy read back is not the source

// Writes the whole of `from` (`size` bytes as measured, and whatever it
// grew by meanwhile) into the empty file `to`, then reads both back and
// compares them: 0 only when `to` holds exactly the bytes `from` holds.
// Otherwise the errno of the failure (ENOSPC for a write that stopped
// short) or one of the codes above. `progress` hears how far the writing
// got, every few megabytes.
int copyContents(int from, int to, off_t size, const CopyProgress& progress);

// The words for a copyContents failure: the system's description of an
// errno, or what the codes above mean.
QString describeCopyError(int err);

// The failure "<what> \"<path>\": <the system's description of err>.".
CopyResult copyFailed(int err, const QString& what, const QString& path);
// A refusal that is no system error, in the caller's words.
CopyResult copyRefused(const QString& description);

}  // namespace platform::detail
