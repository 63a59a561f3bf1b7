// mervane: the window program. It takes no command line: start-up (Main)
// lets only one copy run, reads the settings and shows the main window;
// from then on the program lives in the window's button handlers until Exit.

#include <QApplication>
#include <exception>

#include "core/failure.h"
#include "jet/format/cryptography.h"
#ifdef MERVANE_HAVE_LIBCRYPTO
#include "jet/crypto/libcrypto_cryptography.h"
#endif
#include "platform/qt_ui.h"
#include "shell/basDBCompact.h"

namespace {

// A failure that escapes start-up: say what went wrong rather than vanish.
void reportStartupFailure(const QString& description) {
  platform::MessageBox box;
  box.text = QStringLiteral("Mervane could not start: %1").arg(description);
  box.buttons = platform::Buttons::OK;
  box.icon = platform::Icon::Error;
  platform::ui().messageBox(box);
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  QApplication::setApplicationDisplayName(platform::kAppTitle);
  platform::useQtUi();
  // Exit is the only way out: the window cannot be closed from its caption,
  // and the event loop must not end on its own when the window goes.
  QApplication::setQuitOnLastWindowClosed(false);

#ifdef MERVANE_HAVE_LIBCRYPTO
  // Encrypted ACE databases are decrypted with libcrypto, loaded when the
  // first one is opened; a build without it refuses them with that reason.
  mervane::jet::install_cryptography_loader(mervane::jet::libcrypto_cryptography);
#endif
  basDBCompact program;
  try {
    program.Main();
  } catch (const mervane::Failure& failure) {
    reportStartupFailure(QString::fromStdString(failure.description()));
    return 1;
  }
  if (!program.hasLoadedForms()) return 0;  // another copy runs
  return QApplication::exec();
}
