// The checks on the selection and DoCompact: see selection_checks.h.
#include "engine/selection_checks.h"

#include "engine/RepairCompactDatabase.h"
#include "fileutil/clsDFInfo.h"
#include "platform/ui.h"

namespace engine {

namespace {

bool runInProgress = false;

// Blanks are spaces only; tabs and other white space stay.
QString withoutBlanks(const QString& text) {
  qsizetype first = 0;
  qsizetype last = text.size();
  while (first < last && text.at(first) == u' ') ++first;
  while (last > first && text.at(last - 1) == u' ') --last;
  return text.mid(first, last - first);
}

platform::MessageBox okBox(const QString& text, const QString& title) {
  platform::MessageBox box;
  box.text = text;
  box.title = title;
  return box;
}

bool selectionRefused(const QString& text) {
  platform::ui().messageBox(okBox(text, QStringLiteral("No MDB selected")));
  return false;
}

bool workFolderRefused(const QString& text) {
  platform::ui().messageBox(okBox(text, QStringLiteral("No Work Folder")));
  return false;
}

// The question for a database folder that cannot be written: true for OK
// (look again), false for Cancel. A cause that is no refusal of access (a
// full disk, a read-only mount, a failing disk) is told under it.
bool askAgainAboutRestrictedFolder(const QString& cause) {
  platform::MessageBox box;
  box.text = QStringLiteral(
      "This is a restricted area.  The database cannot be compacted and replaced.\r\n"
      "Do you want to select a different database?");
  if (!cause.isEmpty()) box.text += QStringLiteral("\r\n\r\n") + cause;
  box.title = QStringLiteral("Restricted Area");
  box.buttons = platform::Buttons::OKCancel;
  box.icon = platform::Icon::Question;
  return platform::ui().messageBox(box) == platform::kOK;
}

enum class Check { Passed, Failed, LookAgain };

// One pass of the checks.
Check checkSelections(DBCompactState& state) {
  clsDFInfo& files = *state.objDFInfo;
  state.strDBPath = withoutBlanks(state.strDBPath);
  const QString dbFolder = state.strDBPath.left(state.strDBPath.lastIndexOf(platform::kSep) + 1);
  const QChar lf = QLatin1Char('\n');

  if (state.strDBPath.isEmpty()) {
    selectionRefused(QStringLiteral("No database selected"));
    return Check::Failed;
  }
  // Jet files end in ".MDB", ACE files (Access 2007 and later) in ".ACCDB".
  const QString extension = state.strDBPath.mid(state.strDBPath.lastIndexOf(QLatin1Char('.'))).toUpper();
  if (extension != QLatin1String(".MDB") && extension != QLatin1String(".ACCDB")) {
    selectionRefused(QStringLiteral("This is not a database.") + lf + state.strDBPath.toUpper());
    return Check::Failed;
  }
  if (!files.File_Exist(state.strDBPath)) {
    selectionRefused(QStringLiteral("Database cannot be found at this location.") + lf +
                     state.strDBPath);
    return Check::Failed;
  }
  if (files.IsThisRestricted(dbFolder))
    return askAgainAboutRestrictedFolder(files.RestrictionCause()) ? Check::LookAgain : Check::Failed;
  if (state.strWorkFolder.isEmpty()) {
    workFolderRefused(QStringLiteral("No Temporary Work Folder selected"));
    return Check::Failed;
  }
  if (!files.Folder_Exist(state.strWorkFolder)) {
    workFolderRefused(QStringLiteral("There is no folder at this location.") + lf +
                      state.strWorkFolder);
    return Check::Failed;
  }
  return Check::Passed;
}

}  // namespace

bool ValidateSelections(DBCompactState& state) {
  for (;;) {
    // Nothing re-reads the window between passes: the same path is tested
    // again until its folder can be written or the user gives up.
    const Check check = checkSelections(state);
    if (check != Check::LookAgain) return check == Check::Passed;
  }
}

bool DoCompact(DBCompactState& state, const engine::ResultsBox& txtResults, const engine::ProgressBar& prgRun) {
  if (runInProgress) return false;
  RunInProgress marker;
  if (!ValidateSelections(state)) return false;
  return RepairCompactDatabase(state, txtResults, prgRun);
}

RunInProgress::RunInProgress() { runInProgress = true; }
RunInProgress::~RunInProgress() { runInProgress = false; }

bool IsRunInProgress() { return runInProgress; }

}  // namespace engine
