#pragma once
// frmDBMaint: the main window, "Repair/Compact Database".
//
// A fixed window of 5535 x 2310 twips (369 x 154 pixels) with no minimize
// or maximize box, laid out from its twips table. It has two views:
//   input view    the database and work-folder boxes with their labels, the
//                 Start button, Help and Exit (the window opens in it);
//   results view  the frame "Success!!" with the run's report in place of
//                 the inputs; only Help and Exit remain. Nothing switches back.
// No button is the default or cancel button: Enter presses the button that
// has the focus, Escape does nothing.
//
// The load step centres the window, takes the Close command out of its
// window menu (so the caption cannot close it: Exit is the only way out) and
// fills the two boxes from the shared state. The widget code only lays out
// and wires; what Exit does lives in basDBCompact.
//
// btnCompact runs the Start action of the repair request
// (shell/start_action.h), which calls ShowResultsView after a run; Exit is
// refused while a run is under way.

#include <QWidget>

class QEvent;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class basDBCompact;

class frmDBMaint : public QWidget {
  Q_OBJECT

 public:
  // Lays the window out and runs its load step; does not show it.
  explicit frmDBMaint(basDBCompact& module, QWidget* parent = nullptr);
  ~frmDBMaint() override;

  // The switch to the results view: hides the inputs, moves the frame up
  // to the top of lblDatabase, shows it and puts the focus on btnExit.
  void ShowResultsView();
  bool isInResultsView() const;

  // The checks and the run on the shared state as it stands, without the
  // text boxes and without the view switch. Nothing in the program calls it.
  bool DoCompact();

  // The controls, in the order of the tab sequence.
  QPushButton* btnCompact = nullptr;
  QPushButton* btnExit = nullptr;
  QPushButton* CmdHelp = nullptr;
  QLabel* lblDatabase = nullptr;
  QLineEdit* txtDatabase = nullptr;
  QLabel* lblFolder = nullptr;
  QLineEdit* txtFolder = nullptr;
  QGroupBox* frameResults = nullptr;
  QPlainTextEdit* txtResults = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend struct frmDBMaintTestAccess;

  void createControls();
  void placeControls();
  void setTabSequence();
  void wireButtons();
  void Form_Load();
  void btnExit_Click();
  // Runs the work-folder choice and shows the chosen folder in txtFolder.
  // Nothing calls it.
  void PickWorkFolder();

  basDBCompact& module_;
  bool shownOnce_ = false;
};
