#include "engine/work_paths.h"

#include "platform/files.h"
#include "platform/volumes.h"

#include <QRegularExpression>
#include <algorithm>
#include <limits>

namespace engine {

namespace {

// "." + eight hex digits + ".tmp": what the compaction adds to the copy's name.
const QString kCompactionTemporarySuffix = QStringLiteral(".XXXXXXXX.tmp");

// Without a separator lastIndexOf gives -1, so left(0) returns an empty folder and nameOf returns
// the whole path.
QString folderWithSeparator(const QString& path) {
  return path.left(path.lastIndexOf(platform::kSep) + 1);
}

QString nameOf(const QString& path) { return path.mid(path.lastIndexOf(platform::kSep) + 1); }

// A name the run gives a file for a while, made from `baseName`, and the
// folder it goes to.
struct TemporaryName {
  QString folder;
  QString name;
  QString baseName;
};

// The longest base name that would fit, in bytes as the file system counts.
int longestBaseFitting(const TemporaryName& temporary) {
  // The bytes the temporary name adds to its base. For "SHOP.NEW" plus the 13 bytes of the
  // compaction's suffix, a limit of 255 leaves 242 for the base.
  const qsizetype overhead = temporary.name.toUtf8().size() - temporary.baseName.toUtf8().size();
  return static_cast<int>(platform::fileNameLimit(temporary.folder) - overhead);
}

// strDBName with its last three characters (the extension) replaced.
QString withExtension(const QString& dbName, const QString& extension) {
  // "SHOP.MDB" keeps its first 5 characters, "SHOP.", and gains "NEW". The lower bound of 0
  // matters for names under three characters, because left() with a negative count returns the
  // whole text.
  return (dbName.left(qMax<qsizetype>(0, dbName.size() - 3)) + extension).toUpper();
}

}  // namespace

void SetDatabaseNames(DBCompactState& state) {
  const qsizetype lastSeparator = state.strDBPath.lastIndexOf(platform::kSep);  // -1: none
  state.strDBFolder = state.strDBPath.left(lastSeparator + 1);
  state.strDBName = state.strDBPath.mid(lastSeparator + 1).toUpper();
}

void SetCopyNames(DBCompactState& state) {
  state.strNewName = withExtension(state.strDBName, QStringLiteral("NEW"));
  state.strBakName = withExtension(state.strDBName, QStringLiteral("BAK"));
}

QString WorkPath(DBCompactState& state, const QString& name) {
  return state.objDFInfo->Add_Trailing_Slash(state.strWorkFolder) + name;
}

QString BackupPath(DBCompactState& state) {
  if (!state.strBackupFolder.isEmpty()) return state.strBackupFolder + platform::kSep + state.strBakName;
  return WorkPath(state, state.strBakName);
}

QString BackupFolderPath(DBCompactState& state) { return WorkPath(state, BackupFolderName(state.strBakName)); }

QString BackupFolderName(const QString& bakName) { return bakName + QStringLiteral(".private"); }

QString CompactedPath(DBCompactState& state) { return WorkPath(state, state.strNewName); }

QStringList TempDatabaseCandidates(DBCompactState& state) {
  return {state.strDBFolder + state.strNewName, state.strDBFolder + state.strBakName,
          CompactedPath(state), BackupPath(state)};
}

void SetDatabaseFile(DBCompactState& state) { state.strDBFile = platform::resolvedPath(state.strDBPath); }

// Differs from strDBFolder when the selected path is a symbolic link: if /data/Shop.mdb points to
// /store/Shop.mdb, this gives "/store/" and strDBFolder stays "/data/".
QString DatabaseFileFolder(const DBCompactState& state) { return folderWithSeparator(state.strDBFile); }

// The match is case-sensitive and takes lower-case hex digits only: for "SHOP.NEW",
// "SHOP.NEW.0a1b2c3d.tmp" passes and "SHOP.NEW.0A1B2C3D.tmp" does not.
bool IsCompactionTemporaryName(const QString& fileName, const QString& compactedName) {
  static const QRegularExpression suffix(QStringLiteral("^\\.[0-9a-f]{8}\\.tmp$"));
  return fileName.startsWith(compactedName) &&
         suffix.match(fileName.mid(compactedName.size())).hasMatch();
}

namespace {

QList<TemporaryName> temporaryNames(DBCompactState& state) {
  const QString work = state.objDFInfo->Add_Trailing_Slash(state.strWorkFolder);
  const QString file = nameOf(state.strDBFile);
  return {{work, platform::stagedCopyName(state.strBakName), state.strBakName},
          {work, BackupFolderName(state.strBakName), state.strBakName},
          {work, state.strNewName + kCompactionTemporarySuffix, state.strNewName},
          {DatabaseFileFolder(state), platform::stagedCopyName(file), file}};
}

}  // namespace

bool TemporaryNamesFit(DBCompactState& state) {
  const QList<TemporaryName> names = temporaryNames(state);
  return std::all_of(names.begin(), names.end(), [](const TemporaryName& temporary) {
    // Same as asking whether the whole temporary name is within the limit, since the overhead is
    // taken off both sides.
    return temporary.baseName.toUtf8().size() <= longestBaseFitting(temporary);
  });
}

int LongestFittingDatabaseName(DBCompactState& state) {
  int longest = std::numeric_limits<int>::max();
  for (const TemporaryName& temporary : temporaryNames(state))
    longest = std::min(longest, longestBaseFitting(temporary));
  // The tightest of the limits decides. It drops below zero when the added part alone exceeds a
  // limit, and is then reported as 0.
  return std::max(longest, 0);
}

}  // namespace engine
