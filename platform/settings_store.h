#pragma once
// Internal: whether this user may write the place where QSettings keeps the
// product's settings, asked of each system in its own terms.

#include <QString>

namespace platform::detail {

// `location` is QSettings::fileName(): a file path on POSIX, the key path
// ("\HKEY_CURRENT_USER\Software\...") on Windows.
bool settingsStoreIsWritable(const QString& location);

}  // namespace platform::detail
