#pragma once
// Support: the settings store of the program and its error box.
//
// The settings are two text values of the product family's key
// ("SOFTWARE\Halvorne, Inc.\Tessaline", kept by platform/settings.h):
// "DatabaseLocation", only ever read, and "WorkDrive", read at start-up and
// written back at exit. The key is opened once, at start-up, and its handle
// kept for the rest of the run.
//
// Failures are reported in a box (ShowError) and never passed on: the run
// goes on with what could be read.

#include <QString>
#include <cstdint>

#include "platform/settings.h"

class Support {
 public:
  // Opens (creating when needed) the settings key, or a key below it when
  // `subKey` is not empty. Shows the "Error creating or accessing registry
  // key" box when that fails; the handle returned is then not valid and the
  // later reads and writes report their own failures.
  platform::SettingsKey CreateRegistryKey(const QString& subKey);

  // The text of a value under hSettingsKey; "unknown" when the value is
  // absent (no box); empty text after any other failure, which beeps and
  // shows the "RegQueryValueEx failed." box. A value reads back when it
  // takes at most 254 bytes.
  QString GetProfile(const QString& valueName);

  // Writes a text value under hSettingsKey, at once. On failure: a beep and
  // the "Error writing value to registry (RegSetValueEx failed)." box.
  // Returns the result code, 0 on success.
  std::int32_t SetProfile(const QString& valueName, const QString& value);

  // The settings store's error box: `message`, " (", `source`, ")"; the
  // error icon, the one button OK, the application title.
  static void ShowError(const QString& source, const QString& message);

  // The open settings key; kNoKey until start-up opened it.
  platform::SettingsKey hSettingsKey = platform::kNoKey;
};
