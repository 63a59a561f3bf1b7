#pragma once
// frmDBMaint: the main window, "Repair/Compact Database".
//
// A fixed window of 5535 x 2310 twips (369 x 154 pixels) with no minimize
// or maximize box, laid out from its twips table. It has two views:
//   input view    the database and work-folder boxes with their labels, the
//                 Start button, Help and Exit (the window opens in it);
//   results view  the frame "Success!!" with the run's report in place of
//                 the inputs; only Help and Exit remain. Nothing switches back.
//                 After a repair that lost data the frame says "Repaired with
//                 losses" and grows until its loss lines show.
// No button is the default or cancel button: Enter presses the button that
// has the focus, Escape does nothing.
//
// The load step centres the window, takes the Close command out of its
// window menu (so the caption cannot close it: Exit is the only way out) and
// fills the two boxes from the shared state. The widget code only lays out
// and tells what the user does: a press of Start or Exit is a signal
// carrying the boxes' texts, and whoever loaded the window (basDBCompact)
// decides what follows. The window knows nothing of that module.
//
// Start leads to the Start action of the repair request
// (shell/start_action.h), which calls ShowResultsView after a run; Exit is
// refused while a run is under way.
//
// Fonts: the window's text is the desktop's face (the sans-serif face when
// the desktop's is of fixed pitch) at 8 points, the size the twips layout
// was drawn for. Where that face is wider or taller than the
// design's (or the screen's font resolution makes it so), the whole layout
// grows by one factor until every label, button and caption fits
// (formutil/text_fit.h): the proportions of the design hold.
//
// Beyond the design's controls, a progress bar (prgRun) shows how far a
// copy or the compaction of a run got, beside the busy cursor, between the
// Start button and Help; it takes no focus and is hidden when no run
// works. The Start action hands it to the run (ShowProgress).

#include <QWidget>
#include <cstdint>

#include "shell/start_selection.h"

class QEvent;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
struct DBCompactState;

class frmDBMaint : public QWidget {
  Q_OBJECT

 public:
  // Lays the window out and runs its load step, which fills the boxes from
  // `state`; does not show it. `state` outlives the window.
  explicit frmDBMaint(DBCompactState& state, QWidget* parent = nullptr);
  ~frmDBMaint() override;

  // The switch to the results view: hides the inputs, moves the frame up
  // to the top of lblDatabase, shows it and puts the focus on btnExit.
  void ShowResultsView();
  bool isInResultsView() const;
  // The results view after a repair that lost data: the frame's caption
  // says so ("Repaired with losses" in place of "Success!!"), and the
  // results box, its frame and the window grow downwards, Help and Exit
  // with them, until the whole report, loss lines included, shows without
  // scrolling (up to the screen's height).
  void ShowResultsViewWithLosses();

  // Puts the run's report into txtResults, its tab stops set so that the
  // report's numbers fall in one column (report_tab_stop.h).
  void ShowReport(const QString& text);

  // Shows on prgRun that a long step of the run got `done` of `total`; a
  // total of 0 hides it.
  void ShowProgress(std::uint64_t done, std::uint64_t total);

  // The checks and the run on the shared state as it stands, without the
  // text boxes and without the view switch. Nothing in the program calls it.
  bool DoCompact();

  // How much the layout grew over the design's twips for the font (1: not).
  double layoutGrowth() const { return growth_; }

 signals:
  // The user pressed Start (btnCompact): the two boxes' texts as they stand.
  void startPressed(const shell::StartSelection& selection);
  // The user pressed Exit (btnExit): the folder box's text as it stands.
  void exitPressed(const QString& folderBoxText);

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend struct frmDBMaintTestAccess;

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
  // Not in the tab sequence.
  QProgressBar* prgRun = nullptr;

  void createControls();
  void placeControls();
  void growLayoutUntilTextsFit();
  void growResultsBy(int pixels);
  void setTabSequence();
  void wireButtons();
  void Form_Load();
  void btnCompact_Click();
  void btnExit_Click();
  // Runs the work-folder choice and shows the chosen folder in txtFolder.
  // Nothing calls it.
  void PickWorkFolder();

  DBCompactState& state_;
  bool shownOnce_ = false;
  double growth_ = 1.0;
};
