#include "shell/start_action.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>

#include "platform/ui.h"
#include "shell/frmDBMaint.h"

namespace shell {

void StartAction(frmDBMaint& form, DBCompactState& state) {
  if (IsRunInProgress()) return;  // pressed again during one of the run's yields
  engine::RunInProgress marker;
  QPointer<frmDBMaint> window(&form);
  state.strDBPath = form.txtDatabase->text();
  state.strWorkFolder = form.txtFolder->text();
  if (!ValidateSelections(state)) return;
  const engine::ResultsBox results = [window](const QString& text) {
    if (window) window->ShowReport(text);
  };
  const engine::ProgressBar bar = [window](std::uint64_t done, std::uint64_t total) {
    if (window) window->ShowProgress(done, total);
  };
  if (!RepairCompactDatabase(state, results, bar)) return;
  if (window) window->ShowResultsView();
}

bool RefuseExitDuringRun() {
  if (!IsRunInProgress()) return false;
  platform::MessageBox box;
  box.text = QStringLiteral(
      "A repair/compact run is under way.  Wait until it has finished, then press Exit again.");
  box.title = QStringLiteral("Repair/Compact Database");
  box.icon = platform::Icon::Warning;
  platform::ui().messageBox(box);
  return true;
}

}  // namespace shell
