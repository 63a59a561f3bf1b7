#include "engine/run_seams.h"

#include "fileutil/clsDFInfo.h"
#include "platform/files.h"

namespace engine {

RunSeams realRunSeams() {
  RunSeams seams;
  seams.diskSpace = [](clsDFInfo& files, const QString& path, double& total, double& free,
                       double& used) { return files.Get_Disk_Space(path, total, free, used); };
  seams.copyFile = [](const QString& source, const QString& destination, const platform::CopyProgress& progress) {
    // A second name of the database's file where the run made a private
    // folder for it on the database's file system (linked_backup.h), else a
    // copy, flushed on the copy's own thread as soon as its bytes are
    // written, while the compaction goes on: the disk puts the backup away
    // while the processors build the compacted copy, instead of afterwards.
    return platform::backUpFile(source, destination, progress);
  };
  seams.placeFile = [](const QString& source, const QString& target,
                       const std::optional<platform::FileIdentity>& unchanged, const platform::CopyProgress& progress) {
    return platform::moveIntoPlace(source, target, unchanged, progress);
  };
  seams.restoreFile = [](const QString& source, const QString& target,
                         const std::optional<platform::FileIdentity>& unchanged,
                         const platform::CopyProgress& progress) {
    return platform::copyIntoPlace(source, target, unchanged, progress);
  };
  return seams;
}

// The set is created with the real operations on the first call and then lives until the program
// ends.
RunSeams& runSeams() {
  static RunSeams current = realRunSeams();
  return current;
}

RunSeamsScope::RunSeamsScope() : saved_(runSeams()) {}

// Restores the whole set, not just changed entries, so nested scopes must end in reverse order, as
// local objects do.
RunSeamsScope::~RunSeamsScope() { runSeams() = saved_; }

}  // namespace engine
