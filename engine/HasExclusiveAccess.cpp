#include "engine/HasExclusiveAccess.h"

#include "core/failure.h"
#include <exception>
#include <memory>

#include "engine/DBEngineObject.h"
#include "engine/access_refusal.h"
#include "engine/run_boxes.h"
#include "platform/files.h"
#include "platform/ui.h"

namespace {

// The probe box when another program holds the database, with the engine's
// word on which; the box naming the real reason otherwise.
platform::MessageBox refusalBox(const QString& dbFile, const mervane::Failure& refusal) {
  if (engine::IsHeldByAnotherProgram(refusal))
    return engine::boxes::probe(QString::fromStdString(refusal.description()));
  return engine::boxes::probeRefused(engine::RefusalReason(dbFile, refusal));
}

}  // namespace

bool HasExclusiveAccess(DBCompactState& state) {
  const QString dbFile = platform::resolvedPath(state.strDBPath);
  // Declared before the trap so that both are let go on every way out;
  // after a failure they are only let go, not closed.
  std::unique_ptr<mervane::jet::Workspace> workspace;
  std::unique_ptr<mervane::jet::Database> database;
  bool result = false;
  try {
    workspace = engine::DBEngineObject().CreateWorkspace("", "admin", "",
                                                         mervane::jet::kJetWorkspaceType);
    database = workspace->OpenDatabase(engine::EnginePath(state.strDBPath), true, false);
    database->Close();
    workspace->Close();
    result = true;
  } catch (const mervane::Failure& refusal) {
    state.blnDiskFailed = dynamic_cast<const mervane::IoFailure*>(&refusal) != nullptr;
    platform::ui().messageBox(refusalBox(dbFile, refusal));
  } catch (const std::exception&) {
    platform::ui().messageBox(engine::boxes::probe());
  }
  database.reset();
  workspace.reset();
  if (!result) return false;
  const QString obstacle = engine::ReplacementObstacle(dbFile);
  if (obstacle.isEmpty()) return true;
  platform::ui().messageBox(engine::boxes::probeRefused(obstacle));
  return false;
}
