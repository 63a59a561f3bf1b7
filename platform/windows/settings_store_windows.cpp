// The settings on Windows live in the registry; the store is writable when
// the product's key can be created or opened for writing. Nothing is made
// on the disk: the key path is no folder.
#include "platform/settings.h"
#include "platform/settings_store.h"

#include <windows.h>

namespace platform::detail {

bool settingsStoreIsWritable(const QString&) {
  HKEY key = nullptr;
  const LONG result = ::RegCreateKeyExW(HKEY_CURRENT_USER, kSettingsKeyPath.toStdWString().c_str(), 0, nullptr,
                                        REG_OPTION_NON_VOLATILE, KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key,
                                        nullptr);
  if (result != ERROR_SUCCESS) return false;
  ::RegCloseKey(key);
  return true;
}

}  // namespace platform::detail
