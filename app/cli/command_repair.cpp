// mervane-cli repair DB --work-folder DIR [--spare-work-folder DIR] [--retry-compaction]:
// the whole repair/compact run without a window. The selection checks, the
// free-space test, the exclusive-access probe, the backup, the compaction,
// the replacement and the restore are those of the window program; the
// message boxes go to stderr and take their safe answers (console_ui.h), the
// six-line size report goes to stdout, its columns lined up with blanks.
// Exit status 0 when the database was replaced by its compacted copy with
// nothing lost, 1 when it was replaced but the repair lost what the report
// lists, 2 when the run stopped (the database is as it was), 3 when it
// stopped on a read or write that failed.
#include <QCoreApplication>
#include <QDir>
#include <QStringList>
#include <algorithm>
#include <ostream>

#include "app/cli/command_table.h"
#include "app/cli/console_ui.h"
#include "app/cli/repair_help.h"
#include "engine/RepairCompactDatabase.h"
#include "fileutil/clsDFInfo.h"
#include "platform/volumes.h"
#include "engine/selection_checks.h"

namespace mervane::cli {
namespace {

struct RepairOptions {
  QString database;
  QString workFolder;
  ConsoleAnswers answers;
};

// False on a command line that does not fit kRepairUsage.
bool parseOptions(const std::vector<std::string>& args, RepairOptions& options) {
  bool haveWorkFolder = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool hasValue = i + 1 < args.size();
    if (arg == "--work-folder" && hasValue) {
      options.workFolder = QString::fromStdString(args[++i]);
      haveWorkFolder = true;
    } else if (arg == "--spare-work-folder" && hasValue) {
      options.answers.spareWorkFolder = QString::fromStdString(args[++i]);
    } else if (arg == "--retry-compaction") {
      options.answers.retryCompaction = true;
    } else if (arg.starts_with("--") || !options.database.isEmpty()) {
      return false;
    } else {
      options.database = QString::fromStdString(arg);
    }
  }
  return haveWorkFolder && !options.database.isEmpty();
}

// A shell user names files relative to the current folder, and on Windows
// with "\" separators; the run itself works on full paths with "/" (a
// relative work folder names no volume).
QString absolutePath(const QString& path) {
  const QString trimmed = QDir::fromNativeSeparators(path.trimmed());
  return trimmed.isEmpty() ? path : QDir::current().absoluteFilePath(trimmed);
}

// Puts the console UI in place for the command and the previous one back.
class ConsoleUiScope {
 public:
  ConsoleUiScope(std::ostream& err, const ConsoleAnswers& answers) {
    auto console = std::make_unique<ConsoleUi>(err, answers);
    console_ = console.get();
    previous_ = platform::setUi(std::move(console));
  }
  ~ConsoleUiScope() { platform::setUi(std::move(previous_)); }
  ConsoleUiScope(const ConsoleUiScope&) = delete;
  ConsoleUiScope& operator=(const ConsoleUiScope&) = delete;
  const ConsoleUi& console() const { return *console_; }

 private:
  ConsoleUi* console_ = nullptr;
  std::unique_ptr<platform::Ui> previous_;
};

// The one way the run ends without a box is a drive it could not measure
// (the window program shows nothing then either); a command line must say
// why it stopped.
void explainSilentEnd(const DBCompactState& state, std::ostream& err) {
  const QString folder = state.strDBFile.left(state.strDBFile.lastIndexOf(QLatin1Char('/')) + 1);
  for (const QString& place : {state.strWorkFolder, folder}) {
    const QString why = platform::volumeSpaceFailure(place);
    if (!place.isEmpty() && !why.isEmpty()) {
      err << "mervane-cli repair: " << why.toStdString() << '\n';
      return;
    }
  }
}

// The report's tabs are set for the window's text box (its tab stops put
// the numbers in one column). A terminal's tab stops every 8 columns do
// not: there the text before a line's tabs is padded with blanks to one
// column instead, and a tab opening a line becomes two blanks.
std::string terminalReport(const QString& report) {
  QStringList lines = report.split(QStringLiteral("\r\n"));
  qsizetype labelWidth = 0;
  for (const QString& line : lines)
    if (const qsizetype tab = line.indexOf(QLatin1Char('\t')); tab > 0) labelWidth = std::max(labelWidth, tab);
  for (QString& line : lines) {
    const qsizetype tab = line.indexOf(QLatin1Char('\t'));
    if (tab < 0) continue;
    qsizetype after = tab;
    while (after < line.size() && line[after] == QLatin1Char('\t')) ++after;
    const QString label = tab == 0 ? QStringLiteral("  ") : line.left(tab).leftJustified(labelWidth + 2);
    line = label + line.mid(after);
  }
  return lines.join(QLatin1Char('\n')).toStdString();
}

int repair(const RepairOptions& options, std::ostream& out, std::ostream& err) {
  DBCompactState state;
  state.objDFInfo = std::make_unique<clsDFInfo>();
  state.strDBPath = absolutePath(options.database);
  state.strWorkFolder = absolutePath(options.workFolder);
  ConsoleUiScope console(err, options.answers);
  QString report;
  const bool replaced =
      engine::DoCompact(state, [&report](const QString& text) { report = text; });
  if (!replaced) {
    if (console.console().boxesShown() == 0) explainSilentEnd(state, err);
    err << "mervane-cli repair: the run did not finish (see any message above); the database is as it was\n";
    return state.blnDiskFailed ? kExitIoFailure : kExitUnreadable;
  }
  out << terminalReport(report) << '\n';
  const DBCompactState::RepairLosses& lost = state.lastRepairLosses;
  if (!lost.any()) return kExitOk;
  out.flush();
  err << "mervane-cli repair: the database was repaired with losses: " << lost.rows << " rows, " << lost.pages
      << " pages of rows and " << lost.values << " memo or OLE values could not be brought through (listed above "
      << "and in the table MSysCompactError); the damaged original is kept as " << lost.keptOriginal.toStdString()
      << '\n';
  return kExitProblem;
}

int run_repair(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  RepairOptions options;
  if (!parseOptions(args, options)) return usage_error(kRepairUsage, err);
  options.answers.spareWorkFolder = absolutePath(options.answers.spareWorkFolder);
  // The run yields to an event queue; no window is ever made.
  static int argc = 1;
  static char name[] = "mervane-cli";
  static char* argv[] = {name, nullptr};
  std::unique_ptr<QCoreApplication> application;
  if (QCoreApplication::instance() == nullptr)
    application = std::make_unique<QCoreApplication>(argc, argv);
  return run_guarded(err, kExitUnreadable, [&] { return repair(options, out, err); });
}

const CommandRegistration registered{"repair", kRepairUsage, kRepairSummary, run_repair, repair_help()};

}  // namespace
}  // namespace mervane::cli
