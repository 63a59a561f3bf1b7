#pragma once
// The product family's settings key, with the result codes of the registry
// calls (RegCreateKeyExA, RegQueryValueExA, RegSetValueExA), kept in QSettings
// with organization "Halvorne, Inc." and application "Tessaline". On Windows
// QSettings' native form of that pair is the registry key
// HKEY_CURRENT_USER\SOFTWARE\Halvorne, Inc.\Tessaline; on POSIX it is the file
// $XDG_CONFIG_HOME/Halvorne, Inc./Tessaline.conf (default ~/.config).
//
// Lengths. The registry's single-byte calls count bytes in the system code
// page, terminator included. Here the text is kept as UTF-8 and lengths count
// its UTF-8 bytes plus one for the terminator: a plain ASCII value of 254
// characters fits a 255-byte buffer, one of 255 does not (ERROR_MORE_DATA);
// characters outside ASCII take 2 to 4 bytes each, as double-byte characters
// do in a double-byte code page.

#include <QString>
#include <cstdint>

namespace platform {

// Registry result codes.
namespace regerr {
inline constexpr std::int32_t kSuccess = 0;
inline constexpr std::int32_t kFileNotFound = 2;     // ERROR_FILE_NOT_FOUND: value absent
inline constexpr std::int32_t kAccessDenied = 5;     // ERROR_ACCESS_DENIED: store not writable
inline constexpr std::int32_t kInvalidHandle = 6;    // ERROR_INVALID_HANDLE
inline constexpr std::int32_t kMoreData = 234;       // ERROR_MORE_DATA: buffer too small
inline constexpr std::int32_t kBadFormat = 1010;     // ERROR_BADKEY: the settings file is damaged
}  // namespace regerr

// Handle of an open key; 0 is never a valid handle.
using SettingsKey = std::uintptr_t;
inline constexpr SettingsKey kNoKey = 0;

// The key path of the product family, as the registry names it.
inline const QString kSettingsKeyPath = QStringLiteral("SOFTWARE\\Halvorne, Inc.\\Tessaline");

// RegCreateKeyExA under the product's key: an empty `subKey` names the key
// itself, else a key below it ("\"-separated). Creates or opens it with all
// access; on success `key` receives a handle (never closed: handles live
// until the process ends) and the result is 0. The result is 5 when the
// settings file or its folder cannot be read or created, 1010 when the file
// is damaged; `key` is then kNoKey.
std::int32_t createSettingsKey(const QString& subKey, SettingsKey& key);

// RegQueryValueExA of a string value. `size` is the buffer size in bytes on
// entry. Results:
//   0   `value` receives the text; `size` its stored length (bytes + 1);
//   2   the value is absent; `value` and `size` are not changed;
//   234 the stored length exceeds `size`; `size` receives the stored length,
//       `value` is not changed;
//   6   `key` is not a handle that createSettingsKey gave;
//   5/1010 the settings file cannot be read / is damaged.
std::int32_t querySettingsString(SettingsKey key, const QString& name, QString& value,
                                 std::uint32_t& size);

// RegSetValueExA of a string value (REG_SZ), written through to the settings
// file at once. Returns 0, 6 for a bad handle, or 5 when the file cannot be
// written (QSettings::status() after sync()).
std::int32_t setSettingsString(SettingsKey key, const QString& name, const QString& value);

// The stored length of `text` as the calls above count it: UTF-8 bytes + 1.
std::uint32_t storedLength(const QString& text);

}  // namespace platform
