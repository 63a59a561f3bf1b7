#include "shell/basDBCompact.h"

#include <QCoreApplication>

#include "fileutil/clsDFInfo.h"
#include "formutil/clsMiscForm.h"
#include "platform/files.h"
#include "platform/single_instance.h"
#include "shell/frmDBMaint.h"
#include "shell/handler_guard.h"
#include "shell/start_action.h"

namespace {

const QString kApplicationName = QStringLiteral("Mervane");
const QString kPlaceholder = QStringLiteral("unknown");

// Blanks are spaces only; tabs and other white space stay.
QString withoutBlanks(const QString& text) {
  qsizetype first = 0;
  qsizetype last = text.size();
  while (first < last && text.at(first) == u' ') ++first;
  while (last > first && text.at(last - 1) == u' ') --last;
  return text.mid(first, last - first);
}

}  // namespace

void basDBCompact::quitEventLoop() { QCoreApplication::exit(0); }

basDBCompact::basDBCompact(EndProgram endProgram) : endProgram_(std::move(endProgram)) {}

basDBCompact::~basDBCompact() {
  for (const QPointer<frmDBMaint>& form : forms_) delete form.data();
}

void basDBCompact::Main() {
  platform::setCurrentFolder(QCoreApplication::applicationDirPath());
  {
    clsMiscForm formUtilities;
    QString applicationName = kApplicationName;
    if (formUtilities.IsAnotherInstance(applicationName)) return;
  }
  support_.hSettingsKey = support_.CreateRegistryKey(QString());
  state_.strDBPath = support_.GetProfile(QStringLiteral("DatabaseLocation"));
  state_.strWorkFolder = support_.GetProfile(QStringLiteral("WorkDrive"));
  if (state_.strWorkFolder == kPlaceholder) state_.strWorkFolder.clear();
  state_.objDFInfo = std::make_unique<clsDFInfo>();
  loadMainWindow();
}

void basDBCompact::loadMainWindow() {
  auto* form = new frmDBMaint(state_);
  wireMainWindow(*form);
  forms_.append(form);
  state_.objDFInfo->SetBrowseOwner(form);
  platform::SingleInstanceGuard::forThisProgram().setMainWindow(form);
  form->show();
}

// What the window's presses lead to. Each runs under the handler guard of
// its button, so a failure that reaches it is shown and the program lives on.
void basDBCompact::wireMainWindow(frmDBMaint& form) {
  QObject::connect(&form, &frmDBMaint::startPressed, &form, [this, &form](const shell::StartSelection& selection) {
    shell::runGuarded(QStringLiteral("btnCompact_Click"),
                      [&] { shell::StartAction(form, state_, selection); });
  });
  QObject::connect(&form, &frmDBMaint::exitPressed, &form, [this](const QString& folderBoxText) {
    if (shell::RefuseExitDuringRun()) return;  // the run still uses the work folder
    shell::runGuarded(QStringLiteral("btnExit_Click"), [&] { ExitFromFolderBox(folderBoxText); });
  });
}

void basDBCompact::ExitFromFolderBox(const QString& folderBoxText) {
  state_.strWorkFolder = folderBoxText;
  if (!state_.strWorkFolder.isEmpty()) {
    support_.SetProfile(QStringLiteral("WorkDrive"), state_.strWorkFolder);
  }
  ExitApplication();
}

void basDBCompact::ExitApplication() {
  try {
    state_.objDFInfo.reset();
    UnloadAllForms();
    RemoveWorkFolder(state_.strWorkFolder);
  } catch (const std::exception&) {
    // A failed step ends the sequence without a message. With no window
    // left the program has nothing to live on and ends all the same.
  }
  if (!hasLoadedForms()) endProgram();
}

void basDBCompact::UnloadAllForms() {
  const QList<QPointer<frmDBMaint>> loaded = forms_;
  forms_.clear();
  for (const QPointer<frmDBMaint>& form : loaded) {
    if (form.isNull()) continue;
    form->hide();
    // Deleted once control is back in the event loop: the Exit button that
    // started the sequence is still inside its click when this runs.
    form->deleteLater();
  }
}

void basDBCompact::RemoveWorkFolder(const QString& folder) {
  clsDFInfo files;
  // The folder box's text was stored as typed; the "_" test looks at its
  // last component in the program's form, whichever separator was typed.
  QString path = platform::inProgramForm(withoutBlanks(folder));
  if (!path.isEmpty()) {
    if (path.endsWith(platform::kSep)) path.chop(1);
    const QString lastComponent = path.mid(path.lastIndexOf(platform::kSep) + 1);
    QString probe = path;
    // A link that merely carries a "_" name is no folder the program made:
    // removing through it would empty whatever folder it points to.
    if (lastComponent.startsWith(u'_') && files.Folder_Exist(probe) &&
        !platform::isSymbolicLink(path)) {
      files.DelTree32(path);  // its result is not looked at
    }
  }
  endProgram();
}

frmDBMaint* basDBCompact::mainWindow() const {
  for (const QPointer<frmDBMaint>& form : forms_) {
    if (!form.isNull()) return form.data();
  }
  return nullptr;
}

bool basDBCompact::hasLoadedForms() const { return mainWindow() != nullptr; }

void basDBCompact::endProgram() {
  if (ended_) return;
  ended_ = true;
  if (endProgram_) endProgram_();
}
