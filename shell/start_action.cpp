#include "shell/start_action.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <algorithm>

#include "jet/format/database_password.h"
#include "platform/files.h"
#include "platform/ui.h"
#include "shell/frmDBMaint.h"

namespace shell {
namespace {

// Wipes a QString's characters before it goes.
void wipe(QString& text) {
  std::fill(text.begin(), text.end(), QChar(u'\0'));
  text.clear();
}

// The run's password for an encrypted database: asked for in a password
// field, once, when the run's first open meets it (the exclusive-access
// probe, on the window's thread); the later opens find the keys it
// unlocked. An open on another thread asks nobody.
mervane::jet::PasswordSource passwordField() {
  mervane::jet::PasswordSource source;
  source.ask = [](const std::string& path) -> std::optional<mervane::jet::Secret> {
    if (QThread::currentThread() != QCoreApplication::instance()->thread()) return std::nullopt;
    std::optional<QString> typed = platform::ui().askPassword(
        QStringLiteral("Database Password"),
        QStringLiteral("\"%1\" is encrypted with a database password.  Type its password to repair and compact "
                       "it; the result is encrypted under the same password.")
            .arg(QString::fromStdString(path)));
    if (!typed) return std::nullopt;
    QByteArray utf8 = typed->toUtf8();
    wipe(*typed);
    std::string text(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    utf8.fill('\0');
    return mervane::jet::Secret(std::move(text));
  };
  source.how_to_give = "Press Start again and type its password when asked.";
  return source;
}

}  // namespace

void StartAction(frmDBMaint& form, DBCompactState& state, const StartSelection& selection) {
  if (IsRunInProgress()) return;  // pressed again during one of the run's yields
  engine::RunInProgress marker;
  QPointer<frmDBMaint> window(&form);
  // The boxes hold the paths as the user typed them or the settings stored
  // them; the checks and the run work on the program's form of them.
  state.strDBPath = platform::inProgramForm(selection.database);
  state.strWorkFolder = platform::inProgramForm(selection.workFolder);
  if (!ValidateSelections(state)) return;
  const mervane::jet::PasswordScope passwords(passwordField());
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
