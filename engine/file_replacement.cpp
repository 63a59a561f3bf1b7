#include "engine/file_replacement.h"

#include "core/failure.h"
#include "engine/run_seams.h"
#include "platform/files.h"

namespace engine {

namespace {

[[noreturn]] void refuse(std::int32_t number, const QString& path, const char* reason) {
  throw mervane::Failure(number, "\"" + path.toStdString() + "\" " + reason);
}

}  // namespace

void RequireDeletable(const QString& target) {
  const QString path = platform::resolvedPath(target);  // a link stays; its file is replaced
  const std::uint32_t attributes = platform::getAttributes(path);  // throws when missing
  // Tested before the read-only bit, so that a read-only folder is named as a folder and the user
  // is not told to clear its attribute.
  if (attributes & platform::attr::Directory)
    refuse(mervane::errnum::kPathFileAccess, path, "is a folder, not a file; it was not replaced.");
  if (attributes & platform::attr::ReadOnly)
    refuse(mervane::errnum::kPathFileAccess, path,
           "is read-only and was not replaced. Clear its read-only attribute first.");
  if (platform::isLockedByOtherProcess(path))
    refuse(mervane::errnum::kPermissionDenied, path,
           "is in use by another program and was not replaced. Close that program and try "
           "again.");
}

platform::CopyResult ReplaceFile(const QString& source, const QString& target,
                                 const std::optional<platform::FileIdentity>& unchanged) {
  RequireDeletable(target);
  return runSeams().restoreFile(source, target, unchanged, {});
}

}  // namespace engine
