/*
 * Shows a failure as one line in an error box.
 */
#include "shell/handler_guard.h"

#include "platform/ui.h"

namespace shell {

void reportUnhandledFailure(const QString& handler, const QString& description,
                            std::int32_t number) {
  platform::MessageBox box;
  // Number 0 drops the "Error" prefix. Description and handler share one arg call, so a "%3"
  // inside the description stays literal.
  box.text = number != 0 ? QStringLiteral("Error %1: %2 (%3)").arg(number).arg(description, handler)
                         : QStringLiteral("%1 (%2)").arg(description, handler);
  box.buttons = platform::Buttons::OK;
  box.icon = platform::Icon::Error;
  platform::ui().messageBox(box);
}

}  // namespace shell
