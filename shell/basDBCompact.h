#pragma once
// basDBCompact: start-up and the exit sequence of the program, and the owner
// of the shared state (DBCompactState), the settings store and the loaded
// windows.
//
// Start-up (Main): make the program's folder current; end at once when an
// earlier copy runs (it has been asked to come forward; no setting is read
// or written); otherwise open the settings key, read "DatabaseLocation" and
// "WorkDrive", make the shared clsDFInfo and load and show frmDBMaint,
// whose presses of Start and Exit this module answers (the window tells
// them as signals and knows nothing of the module).
//
// Exit (the Exit button): store the folder box as typed in "WorkDrive" when
// it is not empty, then the exit sequence: release the shared clsDFInfo,
// unload every window, delete the folder named in the folder box when its
// last component begins with "_" (the mark of a work folder the program made),
// and end the program at once.

#include <QList>
#include <QPointer>
#include <QString>
#include <functional>

#include "shell/Support.h"
#include "engine/db_compact_state.h"

class frmDBMaint;

class basDBCompact {
 public:
  // How the program ends at once. The program's own ends its event loop
  // (QCoreApplication::exit); tests record the call instead.
  using EndProgram = std::function<void()>;
  static void quitEventLoop();

  explicit basDBCompact(EndProgram endProgram = &basDBCompact::quitEventLoop);
  ~basDBCompact();
  basDBCompact(const basDBCompact&) = delete;
  basDBCompact& operator=(const basDBCompact&) = delete;

  // The start-up procedure. Returns with the main window shown, or with no
  // window at all when another copy runs.
  void Main();

  // The Exit button's action: `folderBoxText` is the folder box's text,
  // taken as it stands (neither trimmed nor checked).
  void ExitFromFolderBox(const QString& folderBoxText);

  // The exit sequence. Ends the program.
  void ExitApplication();
  // Hides and unloads every loaded window.
  void UnloadAllForms();
  // Deletes `folder` with everything in it when it names a folder whose last
  // component begins with "_"; then ends the program.
  void RemoveWorkFolder(const QString& folder);

  DBCompactState& state() { return state_; }
  Support& support() { return support_; }
  // The main window while it is loaded; null before start-up and after exit.
  frmDBMaint* mainWindow() const;
  bool hasLoadedForms() const;
  bool programEnded() const { return ended_; }

 private:
  void loadMainWindow();
  void wireMainWindow(frmDBMaint& form);
  void endProgram();

  DBCompactState state_;
  Support support_;
  QList<QPointer<frmDBMaint>> forms_;
  EndProgram endProgram_;
  bool ended_ = false;
};
