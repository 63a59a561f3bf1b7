#include "engine/access_refusal.h"

#include "core/failure.h"
#include "platform/files.h"

namespace engine {

namespace {

QString readOnlyReason(const QString& dbFile) {
  return QStringLiteral("\"%1\" is read-only, so it cannot be replaced by its compacted copy.  "
                        "Clear its read-only attribute, then try again.")
      .arg(dbFile);
}

bool isReadOnly(const QString& dbFile) {
  try {
    return (platform::getAttributes(dbFile) & platform::attr::ReadOnly) != 0;
  } catch (const mervane::Failure&) {
    return false;  // not there: the caller's own failure says so
  }
}

}  // namespace

bool IsHeldByAnotherProgram(const mervane::Failure& refusal) {
  return refusal.number() == mervane::errnum::kJetLockedByOther ||
         refusal.number() == mervane::errnum::kJetExclusiveByOther;
}

QString RefusalReason(const QString& dbFile, const mervane::Failure& refusal) {
  const QString engineWords = QString::fromStdString(refusal.description());
  if (!platform::fileIdentity(dbFile)) return engineWords;  // not there
  if (!platform::isRegularFile(dbFile))
    return QStringLiteral("\"%1\" is not a database file: it is a folder, a device or a pipe.  "
                          "Choose the database file itself.")
        .arg(dbFile);
  // Not a database, or one encrypted under a password not given: the
  // engine's words say what to do.
  if (refusal.number() == mervane::errnum::kJetUnrecognised || refusal.number() == mervane::errnum::kJetBadPassword)
    return engineWords;
  // The header could not be read: the disk or the network failed, which no
  // other reason explains.
  if (dynamic_cast<const mervane::IoFailure*>(&refusal) != nullptr)
    return engineWords + QStringLiteral("  The disk or the network failed; the database was not changed.");
  if (platform::onReadOnlyMedium(dbFile))
    return QStringLiteral("\"%1\" is on a read-only medium, so it cannot be replaced by its "
                          "compacted copy.  Copy it to a writable disk first.")
        .arg(dbFile);
  if (isReadOnly(dbFile)) return readOnlyReason(dbFile);
  const QString noAccess = platform::writeAccessRefusal(dbFile);
  if (!noAccess.isEmpty())
    return QStringLiteral("This account may not write to \"%1\" (%2).  Run the repair as its "
                          "owner, or ask its owner for the right to change it.")
        .arg(dbFile, noAccess);
  return engineWords;
}

QString ReplacementObstacle(const QString& dbFile) {
  if (isReadOnly(dbFile)) return readOnlyReason(dbFile);
  const std::optional<platform::FileOwnership> owner = platform::fileOwnership(dbFile);
  // An owner that cannot be determined is no obstacle; only a known one that this process cannot
  // give stops the run.
  if (owner && !owner->canBeGivenByThisProcess)
    return QStringLiteral("\"%1\" belongs to user %2 and group %3.  Its compacted copy would "
                          "belong to this account instead, so the database would change hands.  "
                          "Run the repair as its owner or as an administrator.")
        .arg(dbFile, owner->user, owner->group);
  return QString();
}

}  // namespace engine
