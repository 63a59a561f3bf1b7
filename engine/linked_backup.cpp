#include "engine/linked_backup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "engine/work_paths.h"
#include "platform/files.h"

namespace engine {

namespace {

bool namesTheDatabaseFile(DBCompactState& state, const QString& path) {
  const auto backup = platform::fileIdentity(path);
  const auto database = platform::fileIdentity(state.strDBFile);
  return backup && database && backup->sameFile(*database);
}

bool isPlainFile(const QString& path) {
  const QFileInfo info(path);
  return info.exists() && info.isFile() && !info.isSymLink();
}

}  // namespace

void PrepareBackupFolder(DBCompactState& state) {
  state.strBackupFolder.clear();
  const QString work = state.objDFInfo->Add_Trailing_Slash(state.strWorkFolder);
  if (!platform::canShareFile(state.strDBFile, work)) return;
  const QString folder = BackupFolderPath(state);
  if (platform::makePrivateFolder(folder)) state.strBackupFolder = folder;
}

void SettleBackup(DBCompactState& state) {
  if (state.strBackupFolder.isEmpty()) return;
  const QString backup = BackupPath(state);
  if (isPlainFile(backup)) {
    if (namesTheDatabaseFile(state, backup)) {
      QFile::remove(backup);
    } else if (platform::moveWithoutReplacing(backup, WorkPath(state, state.strBakName)) != 0 &&
               isPlainFile(backup)) {
      return;  // still a backup, still private; BackupPath finds it
    }
    // Moved, though the folders' flush may have failed after the rename:
    // the file has one of its two names either way.
  }
  // Emptied now; anything else in it (a copy a killed run began) goes with
  // the next run's leftovers.
  QDir().rmdir(state.strBackupFolder);
  state.strBackupFolder.clear();
}

QStringList BackupFolderLeftovers(DBCompactState& state) {
  const QString folder = BackupFolderPath(state);
  if (!platform::isPrivateFolder(folder)) return {};
  const QString backup = folder + platform::kSep + state.strBakName;
  QStringList found = platform::unfinishedCopies(backup);
  if (isPlainFile(backup)) found.prepend(backup);
  return found;
}

void RemoveEmptyBackupFolder(DBCompactState& state) {
  const QString folder = BackupFolderPath(state);
  if (platform::isPrivateFolder(folder)) QDir().rmdir(folder);
}

}  // namespace engine
