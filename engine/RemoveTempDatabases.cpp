/*
 * Tries the candidates in order under one trap, so a failed deletion reaches the caller as false
 * after a box, not as an exception.
 */
#include "engine/RemoveTempDatabases.h"

#include <exception>

#include "core/failure.h"
#include "engine/run_boxes.h"
#include "engine/work_paths.h"
#include "platform/files.h"
#include "platform/ui.h"

bool RemoveTempDatabases(DBCompactState& state) {
  // Listed before the trap because both handlers show these paths.
  const QStringList candidates = engine::TempDatabaseCandidates(state);
  try {
    for (const QString& candidate : candidates) {
      // A copy the run already renamed away is skipped, not counted as a failure.
      if (state.objDFInfo->File_Exist(candidate)) platform::deleteFile(candidate);
    }
    return true;
  } catch (const mervane::Failure& failure) {
    platform::ui().messageBox(
        engine::boxes::removal(candidates, QString::fromStdString(failure.description())));
    return false;
  } catch (const std::exception&) {
    platform::ui().messageBox(engine::boxes::removal(candidates));
    return false;
  }
}
