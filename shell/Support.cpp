/*
 * Reads and writes text values under one open settings key and turns failing result codes into
 * error boxes. CreateRegistryKey only returns the handle, so the caller has to store it in
 * hSettingsKey before GetProfile or SetProfile can work on it. The error boxes all go through
 * ShowError.
 */
#include "shell/Support.h"

#include "platform/ui.h"

namespace {

// The size of the read buffer, terminator included: the longest value that
// reads back holds 254 bytes.
constexpr std::uint32_t kReadBufferBytes = 255;

// An absent value comes back as this ordinary text, so a stored "unknown" cannot be told apart
// from it.
const QString kPlaceholder = QStringLiteral("unknown");

}  // namespace

platform::SettingsKey Support::CreateRegistryKey(const QString& subKey) {
  platform::SettingsKey key = platform::kNoKey;
  if (platform::createSettingsKey(subKey, key) != platform::regerr::kSuccess) {
    ShowError(QStringLiteral("CreateRegistryKey"),
              QStringLiteral("Error creating or accessing registry key"));
  }
  return key;
}

QString Support::GetProfile(const QString& valueName) {
  QString value;
  std::uint32_t size = kReadBufferBytes;
  const std::int32_t result = platform::querySettingsString(hSettingsKey, valueName, value, size);
  if (result == platform::regerr::kSuccess) return value;
  if (result == platform::regerr::kFileNotFound) return kPlaceholder;
  platform::ui().beep();
  ShowError(QStringLiteral("GetProfile"), QStringLiteral("RegQueryValueEx failed."));
  return QString();
}

std::int32_t Support::SetProfile(const QString& valueName, const QString& value) {
  const std::int32_t result = platform::setSettingsString(hSettingsKey, valueName, value);
  if (result != platform::regerr::kSuccess) {
    platform::ui().beep();
    ShowError(QStringLiteral("SetProfile"),
              QStringLiteral("Error writing value to registry (RegSetValueEx failed)."));
  }
  return result;
}

void Support::ShowError(const QString& source, const QString& message) {
  platform::MessageBox box;
  // For example, source "GetProfile" and message "RegQueryValueEx failed." give "RegQueryValueEx
  // failed. (GetProfile)".
  box.text = message + QStringLiteral(" (") + source + QStringLiteral(")");
  box.buttons = platform::Buttons::OK;
  box.icon = platform::Icon::Error;
  platform::ui().messageBox(box);
}
