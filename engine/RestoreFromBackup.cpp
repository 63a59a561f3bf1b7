#include "engine/RestoreFromBackup.h"

#include <exception>

#include "engine/file_replacement.h"
#include "engine/run_boxes.h"
#include "engine/work_paths.h"
#include "platform/files.h"
#include "platform/ui.h"

bool RestoreFromBackup(DBCompactState& state, const std::int16_t& intAttributes) {
  platform::Ui& ui = platform::ui();
  try {
    ui.yield();
    ui.setBusyCursor(true);
    const platform::CopyResult restored =
        engine::ReplaceFile(engine::BackupPath(state), state.strDBPath, state.dbFileAtBackup);
    ui.setBusyCursor(false);
    ui.yield();
    if (restored && state.objDFInfo->File_Exist(state.strDBPath)) {
      platform::setAttributes(state.strDBPath, static_cast<std::uint16_t>(intAttributes));
      return true;
    }
    ui.messageBox(engine::boxes::replace(restored.failure));
    return false;
  } catch (const std::exception&) {
    return false;
  }
}
