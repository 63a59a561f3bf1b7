#pragma once
// Putting one file in place of another without a moment in which neither
// exists.
//
// The Windows form of the run deletes the database and then copies the new
// file to its name: a copy that fails after the deletion loses the user's
// only database. Here the new file is copied to a temporary name beside the
// target and renamed over it (platform::copyFile works that way), so the
// target's name shows the old file until the new one is whole. The deletion
// still happens in the sense that matters: everything that would have
// refused it refuses the replacement, with the same error.

#include <QString>

namespace engine {

// Throws mervane::Failure where deleting `path` would fail: 53/76 when it is
// not there, 75 for a folder or a read-only file, 70 when another process
// holds it locked.
void RequireDeletable(const QString& path);

// RequireDeletable(target), then the copy of `source` over it through the
// run's copier. True when the copy reports the whole file in place; false
// leaves `target` as it was.
bool ReplaceFile(const QString& source, const QString& target);

}  // namespace engine
