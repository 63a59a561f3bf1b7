#pragma once
// Operations of the run that a test may stand in for, because a real
// machine cannot be made to show them on demand: the free space of a drive
// (a nearly full disk) and file copies that fail part-way (a disk that
// fills or a medium that goes away). Everything else the run does, the
// database engine included, is always the real thing. A stand-in that fails
// a copy says why in its answer (platform::CopyResult::failed).
//
//   engine::RunSeamsScope seams;                 // puts the real ones back at the end
//   seams->diskSpace = [](...) { free = 1000; ... return true; };

#include <QString>
#include <functional>
#include <optional>

#include "platform/files.h"

class clsDFInfo;

namespace engine {

// Get_Disk_Space of `files` on `path`: true and the drive's total, free and
// used bytes, or false when the query failed.
using DiskSpaceQuery = std::function<bool(clsDFInfo& files, const QString& path, double& total,
                                          double& free, double& used)>;
// The backup: CopyFileA with the fail-if-exists flag 0, or a second name
// of the file where that is as safe (platform::backUpFile): copied when
// `destination` now holds the whole of `source`, on the disk; `progress`
// hears how far it got.
using FileCopier = std::function<platform::CopyResult(const QString& source, const QString& destination,
                                                      const platform::CopyProgress& progress)>;
// platform::moveIntoPlace or copyIntoPlace: copied when the file `target`
// names now holds the whole of `source`, with the target's owner,
// permissions and attributes.
using FilePlacer = std::function<platform::CopyResult(const QString& source, const QString& target,
                                                      const std::optional<platform::FileIdentity>& unchanged,
                                                      const platform::CopyProgress& progress)>;

struct RunSeams {
  DiskSpaceQuery diskSpace;
  FileCopier copyFile;   // the backup copy
  FilePlacer placeFile;    // the replacement: the compacted copy, moved where it can be
  FilePlacer restoreFile;  // the restore: the backup copy, copied so that it stays
};

// The operations the run uses now.
RunSeams& runSeams();
// The real operations: clsDFInfo::Get_Disk_Space, platform::backUpFile,
// platform::moveIntoPlace and platform::copyIntoPlace.
RunSeams realRunSeams();

// Installs a copy of the current seams for its scope and puts the previous
// ones back when it ends.
class RunSeamsScope {
 public:
  RunSeamsScope();
  ~RunSeamsScope();
  RunSeamsScope(const RunSeamsScope&) = delete;
  RunSeamsScope& operator=(const RunSeamsScope&) = delete;
  RunSeams* operator->() const { return &runSeams(); }

 private:
  RunSeams saved_;
};

}  // namespace engine
