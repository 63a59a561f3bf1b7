#pragma once
// The boxes start-up shows when the settings store fails: the error box's
// shape, and the text of a value that could not be read.
#include <QString>

#include "platform/scripted_ui.h"

namespace shell_testing {

inline platform::MessageBox settingsBox(const QString& text) {
  return {text, QString(), platform::Buttons::OK, platform::Icon::Error, false};
}

inline const QString kReadFailed = QStringLiteral("RegQueryValueEx failed. (GetProfile)");

}  // namespace shell_testing
