#include "engine/work_paths.h"

#include "platform/files.h"

namespace engine {

namespace {

// strDBName with its last three characters (the extension) replaced.
QString withExtension(const QString& dbName, const QString& extension) {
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

QString BackupPath(DBCompactState& state) { return WorkPath(state, state.strBakName); }

QString CompactedPath(DBCompactState& state) { return WorkPath(state, state.strNewName); }

QStringList TempDatabaseCandidates(DBCompactState& state) {
  return {state.strDBFolder + state.strNewName, state.strDBFolder + state.strBakName,
          CompactedPath(state), BackupPath(state)};
}

}  // namespace engine
