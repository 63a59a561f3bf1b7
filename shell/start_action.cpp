#include "shell/start_action.h"

#include <QPointer>

#include "platform/ui.h"
#include "shell/frmDBMaint.h"

namespace shell {

void StartAction(frmDBMaint& form, DBCompactState& state, const StartSelection& selection) {
  if (IsRunInProgress()) return;  // pressed again during one of the run's yields
  engine::RunInProgress marker;
  QPointer<frmDBMaint> window(&form);
  state.strDBPath = selection.database;
  state.strWorkFolder = selection.workFolder;
  if (!ValidateSelections(state)) return;
  const engine::ResultsBox results = [window](const QString& text) {
    if (window) window->ShowReport(text);
  };
  const engine::ProgressBar bar = [window](std::uint64_t done, std::uint64_t total) {
    if (window) window->ShowProgress(done, total);
  };
  if (!RepairCompactDatabase(state, results, bar)) return;
  if (!window) return;
  if (!state.lastRepairLosses.any()) {
    window->ShowResultsView();
    return;
  }
  platform::ui().messageBox(RepairedWithLossesBox(state.lastRepairLosses));
  if (window) window->ShowResultsViewWithLosses();
}

platform::MessageBox RepairedWithLossesBox(const DBCompactState::RepairLosses& lost) {
  const QString kLine = QStringLiteral("\r\n");
  QString text = QStringLiteral("The database was damaged. It has been repaired and compacted, but not everything "
                                "could be brought through:") +
                 kLine + kLine + QStringLiteral("- rows lost: %1").arg(lost.rows) + kLine;
  if (lost.pages > 0)
    text += QStringLiteral("- pages of rows that could not be read, their rows lost with them: %1").arg(lost.pages) + kLine;
  text += QStringLiteral("- memo or OLE values lost (now empty): %1").arg(lost.values) + kLine;
  if (lost.other > 0)
    text += QStringLiteral("- other losses (tables, unique indexes, relationships, the header): %1").arg(lost.other) +
            kLine;
  text += kLine + QStringLiteral("The damaged original is kept as:") + kLine + lost.keptOriginal + kLine + kLine +
          QStringLiteral("The results list what was lost, table by table; the repaired database also lists each "
                         "loss in its table MSysCompactError.");
  platform::MessageBox box;
  box.title = QStringLiteral("Repaired with Losses");
  box.icon = platform::Icon::Warning;
  box.text = text;
  return box;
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
