#pragma once
// What the main window's two boxes held when the user pressed Start, taken
// as the texts stand (neither trimmed nor checked): what the Start action
// works on, handed to it as values rather than read from the widgets.

#include <QString>

namespace shell {

struct StartSelection {
  QString database;    // the database box (txtDatabase)
  QString workFolder;  // the folder box (txtFolder)
};

}  // namespace shell
