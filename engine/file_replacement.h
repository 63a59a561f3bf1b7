#pragma once
// Putting one file in place of another without a moment in which neither
// exists, or in which the name shows a file more open than the old one.
//
// The Windows form of the run deletes the database and then copies the new
// file to its name: a copy that fails after the deletion loses the user's
// only database. Here the new file is written beside the target, given the
// target's owner, permissions and extended attributes, and renamed over it
// (platform::copyIntoPlace), so the target's name shows the old file until
// the new one is whole and as private as the old. A symbolic link is
// followed: the file it names is replaced and the link stays. The deletion
// still happens in the sense that matters: everything that would have
// refused it refuses the replacement, with the same error.

#include <QString>
#include <optional>

#include "platform/files.h"

namespace engine {

// Throws mervane::Failure where deleting the file `path` names would fail:
// 53/76 when it is not there, 75 for a folder or a read-only file, 70 when
// another process holds it locked.
void RequireDeletable(const QString& path);

// RequireDeletable(target), then the copy of `source` into the target's
// place through the run's restoring copy (the source stays); when
// `unchanged` is given, only while the target is still that file,
// unchanged. The copy's answer: copied when the whole file is in place;
// otherwise it says why, and the target is as it was.
platform::CopyResult ReplaceFile(const QString& source, const QString& target,
                                 const std::optional<platform::FileIdentity>& unchanged = std::nullopt);

}  // namespace engine
