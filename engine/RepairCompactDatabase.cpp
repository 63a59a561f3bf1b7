#include "engine/RepairCompactDatabase.h"

#include <QDateTime>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <exception>
#include <functional>
#include <string>
#include <new>
#include <system_error>

#include "core/failure.h"
#include "engine/DBEngineObject.h"
#include "engine/HasExclusiveAccess.h"
#include "engine/RemoveTempDatabases.h"
#include "engine/RestoreFromBackup.h"
#include "engine/backup_beside_compaction.h"
#include "engine/file_replacement.h"
#include "engine/linked_backup.h"
#include "engine/repair_report.h"
#include "engine/run_boxes.h"
#include "engine/run_leftovers.h"
#include "engine/run_seams.h"
#include "engine/size_report.h"
#include "engine/space_check.h"
#include "engine/work_paths.h"
#include "engine/yielding_work.h"
#include "platform/creation_mask.h"
#include "platform/files.h"
#include "platform/ui.h"
#include "workfolder/SelectWorkFolder.h"

namespace {

// The error state a box reads: number and description.
struct ErrorState {
  std::int32_t number = 0;
  QString description;
};

ErrorState errorStateOf(const std::exception& failure) {
  if (const auto* own = dynamic_cast<const mervane::Failure*>(&failure))
    return {own->number(), QString::fromStdString(own->description())};
  if (dynamic_cast<const std::bad_alloc*>(&failure) != nullptr)
    return {mervane::errnum::kOutOfMemory, QStringLiteral("Out of memory. Close other programs and try again.")};
  return {mervane::errnum::kInternalError, QStringLiteral("Internal error: ") + QString::fromLocal8Bit(failure.what())};
}

// How a pass ends: go back to its first step, or leave for the exit step.
enum class PassEnd { StartOver, End };

class RepairCompactRun {
 public:
  RepairCompactRun(DBCompactState& state, const engine::ResultsBox& txtResults, const engine::ProgressBar& prgRun)
      : state_(state), files_(*state.objDFInfo), txtResults_(txtResults), prgRun_(prgRun), ui_(platform::ui()) {}

  bool run() {
    for (;;) {
      PassEnd end = PassEnd::End;
      try {
        end = pass();
      } catch (const std::exception& failure) {
        if (!trapArmed_) {
          engine::SettleBackup(state_);
          ui_.setBusyCursor(false);  // the caller reports it; no hourglass left behind
          throw;
        }
        trap(errorStateOf(failure), dynamic_cast<const mervane::IoFailure*>(&failure) != nullptr);
      }
      engine::SettleBackup(state_);
      if (end == PassEnd::End) break;
    }
    // Exit.
    ui_.yield();
    ui_.setBusyCursor(false);
    return result_;
  }

 private:
  PassEnd pass() {
    result_ = false;
    repair_ = {};
    keptOriginal_.clear();
    state_.lastRepairLosses = {};
    state_.dbFileAtBackup.reset();
    state_.strBackupFolder.clear();
    state_.blnDiskFailed = false;
    const QString& db = state_.strDBPath;
    savedAttributes_ = static_cast<std::int16_t>(platform::getAttributes(db));
    engine::SetDatabaseNames(state_);
    engine::SetDatabaseFile(state_);
    engine::SetCopyNames(state_);
    state_.lngOrigSize = platform::fileLength(db);

    const engine::SpaceCheck space = engine::CheckFreeSpace(state_);
    if (space.verdict == engine::SpaceVerdict::QueryFailed) return PassEnd::End;
    if (space.verdict == engine::SpaceVerdict::WorkDriveShort)
      return afterShortSpace(space.neededOnWorkDrive);
    if (space.verdict == engine::SpaceVerdict::DatabaseDriveShort)
      return afterShortSpaceBesideDatabase(space.neededOnDatabaseDrive);
    if (!HasExclusiveAccess(state_)) return PassEnd::End;
    if (!temporaryNamesFit()) return PassEnd::End;
    ui_.yield();
    engine::RemoveRunLeftovers(state_);
    if (!RemoveTempDatabases(state_)) return PassEnd::End;
    state_.dbFileAtBackup = platform::fileIdentity(state_.strDBFile);
    otherNames_ = platform::hardLinkCount(state_.strDBFile) - 1;
    if (!backUpAndCompact()) return PassEnd::End;
    if (!files_.File_Exist(engine::CompactedPath(state_))) {
      requireCompactedCopyExaminable();
      return afterMissingCompactedCopy();
    }
    flushBackup();
    if (!replaceDatabase()) return endKeepingTheDatabase();
    keepDamagedOriginal();
    ui_.yield();
    if (!RemoveTempDatabases(state_)) return PassEnd::End;
    removeWorkFolderMadeByThisRun();
    ui_.setBusyCursor(false);
    finishDatabase();
    writeReport();
    return PassEnd::End;
  }

  PassEnd afterShortSpace(double neededSpace) {
    const QString needed = engine::FormatGrouped(static_cast<std::int64_t>(neededSpace));
    if (ui_.messageBox(engine::boxes::freeSpace(state_.strWorkFolder, needed)) != platform::kRetry)
      return PassEnd::End;
    SelectWorkFolder(state_);  // its answer is not needed: an empty folder means given up
    if (state_.blnMadeWorkFolder) madeWorkFolder_ = state_.strWorkFolder;
    return state_.strWorkFolder.isEmpty() ? PassEnd::End : PassEnd::StartOver;
  }

  // Another work folder would not help: the room is missing beside the
  // database itself.
  PassEnd afterShortSpaceBesideDatabase(double neededSpace) {
    const QString needed = engine::FormatGrouped(static_cast<std::int64_t>(neededSpace));
    ui_.messageBox(engine::boxes::databaseDriveSpace(engine::DatabaseFileFolder(state_), needed));
    return PassEnd::End;
  }

  bool temporaryNamesFit() {
    if (engine::TemporaryNamesFit(state_)) return true;
    ui_.messageBox(
        engine::boxes::nameTooLong(state_.strDBPath, engine::LongestFittingDatabaseName(state_)));
    return false;
  }

  // A copy done on a worker while the window stays alive, its progress
  // shown; its answer, the reason of a failure with it, comes back here.
  platform::CopyResult copyYielding(const std::function<platform::CopyResult(const engine::WorkProgress&)>& copy) {
    return engine::RunYielding(copy, prgRun_);
  }

  // The backup copy and the compaction, side by side: both only read the
  // database, which the engine holds from before the copy starts until the
  // compaction ends. The window sees the steps in their order: the backup's
  // yields and hourglass, its box when the copy is not there (a compacted
  // copy made meanwhile then goes), then the compaction's, whose failure goes
  // to the trap. False after the backup box.
  bool backUpAndCompact() {
    ui_.yield();
    ui_.setBusyCursor(true);
    const engine::BackupBesideCompaction done = runBackupBesideCompaction();
    ui_.setBusyCursor(false);
    ui_.yield();
    if (!backupMade(done)) return false;
    trapArmed_ = true;
    ui_.setBusyCursor(true);
    ui_.yield();
    if (done.compactionFailure) std::rethrow_exception(done.compactionFailure);
    ui_.setBusyCursor(false);
    ui_.yield();
    return true;
  }

  // Runs the backup copy and the compaction while the window stays alive.
  // The engine gives the compacted copy the database's permission bits, but
  // the copy belongs to whoever runs the repair and to their group: the
  // mask withholds the group's bits when that group is not the database's,
  // so that the copy is never open to people the database kept out (the
  // backup copy sets its own permissions from the database's).
  engine::BackupBesideCompaction runBackupBesideCompaction() {
    engine::PrepareBackupFolder(state_);
    const platform::CreationMaskScope asPrivateAsTheDatabase(state_.strDBFile);
    const std::string source = engine::EnginePath(state_.strDBFile);
    const std::string destination = engine::EnginePath(engine::CompactedPath(state_));
    const QString& database = state_.strDBFile;
    const QString backup = engine::BackupPath(state_);
    return engine::RunYielding(
        [&](const engine::WorkProgress& progress) {
          return engine::BackUpBesideCompaction(
          [&](const engine::WorkProgress& copyProgress) {
            return engine::runSeams().copyFile(database, backup, copyProgress);
          },
          [&](const engine::WorkProgress& compactionProgress, const std::function<void()>& sourceHeld) {
            repair_ = engine::DBEngineObject().CompactDatabase(source, destination, compactionProgress, sourceHeld);
          },
          progress);
        },
        prgRun_);
  }

  // The backup copy is there: true. Otherwise the compacted copy made beside
  // it goes, and the backup box tells why; a copy that threw goes to the
  // caller, as it did before the trap was armed. A compaction that failed
  // before it held the database left nothing to back up: its failure goes
  // to the trap.
  bool backupMade(const engine::BackupBesideCompaction& done) {
    if (!done.copyStarted) return true;
    if (!done.copyThrew && done.copied && files_.File_Exist(engine::BackupPath(state_))) return true;
    // A copy that failed after it had its name (its folder could not be
    // flushed) is no backup to rely on; this run made it, and it goes.
    if (!done.copyThrew && !done.copied) QFile::remove(engine::BackupPath(state_));
    if (!done.compactionFailure) QFile::remove(engine::CompactedPath(state_));
    if (done.copyThrew) std::rethrow_exception(done.copyThrew);
    QString cause = done.copied ? QString() : done.copyFailure;
    // The database is only read up to here: a read or write that failed
    // changed nothing.
    state_.blnDiskFailed = !done.copied && done.copyError != 0;
    if (state_.blnDiskFailed) cause += QStringLiteral(" The disk or the network failed; the database was not changed.");
    ui_.messageBox(engine::boxes::backup(cause));
    return false;
  }

  // A compacted copy the listing does not show may be there all the same,
  // behind a disk that failed to answer: that is a fault, not a compaction
  // that made nothing, and goes to the trap with the database untouched.
  void requireCompactedCopyExaminable() {
    const QString copy = engine::CompactedPath(state_);
    const int err = platform::examineError(copy);
    if (err != 0 && err != ENOENT && err != ENOTDIR)
      throw mervane::IoFailure(std::error_code(err, std::generic_category()), copy.toStdString(), std::nullopt,
                               "The compacted copy could not be examined; the database was not replaced. Examining");
  }

  // The compaction returned without a copy. Yes: put the database back,
  // clear the copies and start over; No: put it back and end. The error
  // state holds no failure here (a failed compaction goes to the trap).
  PassEnd afterMissingCompactedCopy() {
    const ErrorState none;
    const int answer = ui_.messageBox(
        engine::boxes::compactionQuestion(none.number, none.description, state_.strDBPath));
    if (answer == platform::kYes) {
      // The backup copy is removed only once the database is back.
      if (RestoreFromBackup(state_, savedAttributes_) && RemoveTempDatabases(state_))
        return PassEnd::StartOver;
      return PassEnd::End;
    }
    RestoreFromBackup(state_, savedAttributes_);
    return PassEnd::End;
  }

  // The backup copy reached the disk while the compaction ran, its name
  // with it (backUpFile flushed its folders). It must still be there,
  // whole and on the disk, before the database is replaced, since from
  // then on it is the only copy of the original: the flush of its bytes
  // finds out, and costs nothing when nothing is left to write. A failure
  // goes to the trap, with the database untouched.
  void flushBackup() {
    const QString backup = engine::BackupPath(state_);
    const int err = platform::flushFileContents(backup);
    if (err == ENOENT)
      throw mervane::Failure(mervane::errnum::kPathFileAccess,
                             "The backup copy \"" + backup.toStdString() + "\" could not be written to the disk (" +
                                 std::strerror(err) + "); the database was not replaced.");
    if (err != 0)
      throw mervane::IoFailure(std::error_code(err, std::generic_category()), backup.toStdString(), std::nullopt,
                               "The backup copy could not be written to the disk; the database was not replaced. "
                               "Flushing");
  }

  // Puts the compacted copy in the database's place in one step, carrying
  // the database's owner, permissions and attributes; a work folder on the
  // database's file system gives it up by a rename, with no second copy of
  // its bytes (the removal of the copies then finds it gone); false (after the
  // replace box with its cause) when it is not there. A database that cannot
  // be replaced (read-only, held by another program) raises to the trap; one
  // that changed since the backup was taken is not replaced.
  bool replaceDatabase() {
    const QString& db = state_.strDBPath;
    if (files_.File_Exist(db)) engine::RequireDeletable(db);
    ui_.yield();
    ui_.setBusyCursor(true);
    const platform::CopyResult placed = copyYielding([this](const engine::WorkProgress& progress) {
      return engine::runSeams().placeFile(engine::CompactedPath(state_), state_.strDBFile, state_.dbFileAtBackup,
                                          progress);
    });
    // From here on the backup may be the old file's only name. One the run
    // keeps goes from its private folder straight to the name it is kept
    // under (keepDamagedOriginal), with one rename and its flush instead of
    // two; any other is settled now.
    if (!keepsOriginal()) engine::SettleBackup(state_);
    ui_.setBusyCursor(false);
    ui_.yield();
    if (placed.copied && files_.File_Exist(db)) return true;
    ui_.messageBox(engine::boxes::replace(placed.copied ? QString() : placed.failure));
    return false;
  }

  // A repair that lost something keeps the backup of the damaged original
  // under a name of its own in the work folder, instead of letting the
  // removal of the temporary copies delete it: it may be the only place
  // left where another tool could recover what this repair could not. So
  // does a compaction that wiped deleted rows which could still have been
  // recovered: the backup is the last copy that holds them.
  bool keepsOriginal() const { return repair_.lost_anything() || repair_.recoverable_deleted_rows > 0; }

  void keepDamagedOriginal() {
    if (!keepsOriginal()) return;
    const QDateTime now = QDateTime::currentDateTime();
    const QString kept = engine::WorkPath(state_, repair_.lost_anything()
                                                      ? engine::DamagedCopyName(state_.strDBName, now)
                                                      : engine::DeletedRowsCopyName(state_.strDBName, now));
    if (!QFile::rename(engine::BackupPath(state_), kept)) {
      engine::SettleBackup(state_);  // out of its private folder, under the name the message gives
      throw mervane::Failure(mervane::errnum::kPathFileAccess,
                             std::string(repair_.lost_anything() ? "The database was repaired, but its damaged original"
                                                                 : "The database was compacted, but its original, which "
                                                                   "still holds its deleted rows,") +
                                 " could not be kept as \"" + kept.toStdString() + "\"; it is still in \"" +
                                 engine::BackupPath(state_).toStdString() + "\". Move it somewhere safe.");
    }
    // The renamed backup must not come back under its old name after a
    // crash: the next run would take it for its own and remove it. (Should
    // it come back in the private folder beside its new name, the next run
    // removes only that name.)
    platform::flushFile(kept);
    engine::SettleBackup(state_);  // the private folder, emptied, goes
    keptOriginal_ = kept;
  }

  // The run failed after the backup. While the database is still the very
  // file the backup was taken from, unchanged, the copies are of no further
  // use: they go, so that they neither fill the drive nor block the next
  // run's free-space test. Otherwise the backup may be all there is, and it
  // stays.
  bool databaseIntact() const {
    return state_.dbFileAtBackup && platform::fileIdentity(state_.strDBFile) == state_.dbFileAtBackup;
  }

  void discardCopiesIfDatabaseIntact() {
    if (!databaseIntact()) return;
    for (const QString& copy : {engine::CompactedPath(state_), engine::BackupPath(state_)})
      QFile::remove(copy);
  }

  PassEnd endKeepingTheDatabase() {
    discardCopiesIfDatabaseIntact();
    return PassEnd::End;
  }

  // A work folder made by the choice is removed while a file is still in
  // it (File_Exist of a folder path ending in the separator); an emptied
  // one stays. Only the folder a choice of this run made is ever removed:
  // blnMadeWorkFolder may be left over from an earlier run whose work
  // folder was then typed into the window.
  void removeWorkFolderMadeByThisRun() {
    if (!state_.blnMadeWorkFolder) return;
    ui_.setBusyCursor(true);
    if (!madeWorkFolder_.isEmpty() && state_.strWorkFolder == madeWorkFolder_ &&
        files_.File_Exist(state_.strWorkFolder)) {
      files_.DelTree32(state_.strWorkFolder);  // its answer is not needed
    }
  }

  void finishDatabase() {
    const QString& db = state_.strDBPath;
    state_.lngNewSize = platform::fileLength(db);
    platform::setAttributes(db, static_cast<std::uint16_t>(savedAttributes_));
  }

  void recordLosses() {
    DBCompactState::RepairLosses& lost = state_.lastRepairLosses;
    lost = {};
    for (const mervane::jet::Loss& loss : repair_.losses) {
      switch (loss.kind) {
        case mervane::jet::LossKind::Row: ++lost.rows; break;
        case mervane::jet::LossKind::Page: ++lost.pages; break;
        case mervane::jet::LossKind::Value: ++lost.values; break;
        default: ++lost.other; break;
      }
    }
    lost.keptOriginal = keptOriginal_;
  }

  void writeReport() {
    recordLosses();
    QString report = engine::SizeReport(state_.strDBPath, state_.lngOrigSize, state_.lngNewSize);
    if (repair_.lost_anything()) report += engine::RepairLines(repair_.losses, keptOriginal_);
    if (repair_.recoverable_deleted_rows > 0)
      report += engine::DeletedRowsLine(repair_.recoverable_deleted_rows, repair_.tables_with_recoverable_rows,
                                        keptOriginal_);
    if (otherNames_ > 0) report += otherNamesLine();
    ui_.yield();
    txtResults_(report);
    result_ = true;
  }

  // The database had other names (hard links) to its file: the replacement
  // gave the compacted file this name alone, and the others still show the
  // old file.
  QString otherNamesLine() const {
    return QStringLiteral("\r\n\r\nThe database file had %1 other name%2 (hard link%2), which still show%3 the old, "
                          "uncompacted file.")
        .arg(otherNames_)
        .arg(otherNames_ == 1 ? QString() : QStringLiteral("s"))
        .arg(otherNames_ == 1 ? QStringLiteral("s") : QString());
  }

  void trap(const ErrorState& error, bool diskFailed) {
    ui_.yield();
    ui_.setBusyCursor(false);
    const bool intact = databaseIntact();
    QString description = error.description;
    if (diskFailed && intact)
      description += QStringLiteral(" The disk or the network failed; the database was not changed.");
    ui_.messageBox(engine::boxes::trap(error.number, description, state_.strDBPath));
    state_.blnDiskFailed = diskFailed && intact;
    discardCopiesIfDatabaseIntact();
    result_ = false;
  }

  DBCompactState& state_;
  clsDFInfo& files_;
  const engine::ResultsBox& txtResults_;
  const engine::ProgressBar& prgRun_;
  platform::Ui& ui_;
  bool result_ = false;
  bool trapArmed_ = false;  // stays armed for the rest of the call
  std::int16_t savedAttributes_ = 0;
  QString madeWorkFolder_;  // the folder a work-folder choice of this run made
  int otherNames_ = 0;      // hard links of the database besides the one it was chosen by
  mervane::jet::CompactionReport repair_;  // what the last compaction could not bring through
  QString keptOriginal_;                   // where the damaged original was kept
};

}  // namespace

bool RepairCompactDatabase(DBCompactState& state, const engine::ResultsBox& txtResults,
                           const engine::ProgressBar& prgRun) {
  return RepairCompactRun(state, txtResults, prgRun).run();
}
