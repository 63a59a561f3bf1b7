#include "engine/run_leftovers.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include "engine/linked_backup.h"
#include "engine/work_paths.h"
#include "platform/files.h"
#include "platform/volumes.h"

namespace engine {

namespace {

// The compaction's temporary files beside the compacted copy. The engine
// deletes its own when it fails; only a killed process leaves one.
QStringList compactionTemporaries(DBCompactState& state) {
  const QString folder = state.objDFInfo->Add_Trailing_Slash(state.strWorkFolder);
  QStringList found;
  // Hidden files must be asked for explicitly, as QDir leaves them out by default.
  for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
    // A symbolic link is passed over even when its name matches, so it is neither deleted nor
    // counted.
    if (IsCompactionTemporaryName(name, state.strNewName) && !QFileInfo(folder + name).isSymLink())
      found.append(folder + name);
  }
  return found;
}

}  // namespace

QStringList RunLeftovers(DBCompactState& state) {
  QStringList found = platform::unfinishedCopies(BackupPath(state));
  found += platform::unfinishedCopies(state.strDBFile);
  found += compactionTemporaries(state);
  found += BackupFolderLeftovers(state);
  found.removeDuplicates();
  return found;
}

void RemoveRunLeftovers(DBCompactState& state) {
  for (const QString& leftover : RunLeftovers(state)) QFile::remove(leftover);
  RemoveEmptyBackupFolder(state);
}

double ReclaimableBytes(DBCompactState& state, const QString& folder) {
  QSet<QString> cleared;
  for (const QString& candidate : TempDatabaseCandidates(state))
    if (state.objDFInfo->File_Exist(candidate)) cleared.insert(candidate);
  for (const QString& leftover : RunLeftovers(state)) cleared.insert(leftover);
  // A backup left as a second name of the database's file frees nothing
  // when it goes: the database keeps the bytes.
  const auto database = platform::fileIdentity(state.strDBFile);
  double bytes = 0;
  for (const QString& path : cleared) {
    const auto identity = platform::fileIdentity(path);
    if (database && identity && identity->sameFile(*database)) continue;
    if (platform::sameVolume(path, folder)) bytes += static_cast<double>(QFileInfo(path).size());
  }
  return bytes;
}

}  // namespace engine
