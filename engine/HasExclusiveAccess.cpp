#include "engine/HasExclusiveAccess.h"

#include <exception>
#include <memory>

#include "engine/DBEngineObject.h"
#include "engine/run_boxes.h"
#include "platform/ui.h"

bool HasExclusiveAccess(DBCompactState& state) {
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
  } catch (const std::exception&) {
    platform::ui().messageBox(engine::boxes::probe());
    result = false;
  }
  database.reset();
  workspace.reset();
  return result;
}
