#pragma once
// The run's backup copy and the compaction, side by side. Both only read
// the database: the compaction holds it from its start (the engine's
// exclusive open, which finds every other open of the file, this process's
// own included), and the copy starts as soon as it is held, on a thread of
// its own, so that the backup costs little more than the compaction alone.
// Each one's outcome is kept for the run to act on in the order of its
// steps: first whether the backup is there, then the compaction.
//
//   engine::BackupBesideCompaction done = engine::BackUpBesideCompaction(
//       [&](const WorkProgress& p) { return platform::copyFile(db, bak, false, p); },
//       [&](const WorkProgress& p, const std::function<void()>& held) {
//         report = DBEngineObject().CompactDatabase(db, out, p, held);
//       },
//       progress);

#include <QString>
#include <exception>
#include <functional>

#include "engine/yielding_work.h"
#include "platform/files.h"

namespace engine {

struct BackupBesideCompaction {
  bool copyStarted = false;  // false only when the compaction failed before it held the database
  bool copied = false;       // the copy's answer
  QString copyFailure;       // why the copy failed, as it answered
  int copyError = 0;         // the system's error behind that: a read or write that failed
  std::exception_ptr copyThrew;
  std::exception_ptr compactionFailure;
};

// The backup copy: its answer. Runs on a thread of its own.
using BackupCopy = std::function<platform::CopyResult(const WorkProgress& progress)>;
// The compaction, which calls `sourceHeld` once it holds the database and
// before it reads it. Runs on the calling thread.
using HeldCompaction = std::function<void(const WorkProgress& progress, const std::function<void()>& sourceHeld)>;

// Runs both and waits for both. `progress` hears the two as one figure, the
// compaction weighing three times the copy (it reads the database twice and
// its result twice). Should the compaction end without ever holding the
// database, the copy runs after it when the compaction succeeded (a backup
// is never skipped), and not at all when it failed.
BackupBesideCompaction BackUpBesideCompaction(const BackupCopy& copy, const HeldCompaction& compact,
                                             const WorkProgress& progress);

}  // namespace engine
