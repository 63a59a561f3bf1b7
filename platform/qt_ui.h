#pragma once
// The UI seam on Qt Widgets: the real message boxes, folder browser, beep
// and busy cursor of the window program.
#include <memory>

#include "platform/ui.h"

namespace platform {

std::unique_ptr<Ui> makeQtUi();
// Makes QtUi what ui() gives when no other UI is installed.
void useQtUi();

}  // namespace platform
