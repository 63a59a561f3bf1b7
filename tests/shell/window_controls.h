#pragma once
// The main window's controls, for the tests that press, type into and
// measure them as a user would. The program itself reaches no control from
// outside the window: the window tells what the user did as signals.

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

#include "shell/frmDBMaint.h"

struct frmDBMaintTestAccess {
  struct Controls {
    QPushButton* btnCompact;
    QPushButton* btnExit;
    QPushButton* CmdHelp;
    QLabel* lblDatabase;
    QLineEdit* txtDatabase;
    QLabel* lblFolder;
    QLineEdit* txtFolder;
    QGroupBox* frameResults;
    QPlainTextEdit* txtResults;
    QProgressBar* prgRun;
  };
  static Controls controls(const frmDBMaint& window) {
    return {window.btnCompact, window.btnExit,   window.CmdHelp,      window.lblDatabase, window.txtDatabase,
            window.lblFolder,  window.txtFolder, window.frameResults, window.txtResults,  window.prgRun};
  }
  // The window's private procedure, reached the way its own code reaches it.
  static void PickWorkFolder(frmDBMaint& window) { window.PickWorkFolder(); }
};

namespace shell_testing {

inline frmDBMaintTestAccess::Controls controls(const frmDBMaint& window) {
  return frmDBMaintTestAccess::controls(window);
}

}  // namespace shell_testing
