// window_shots OUT_FOLDER [NAME]: starts the window program as `mervane` starts
// (its settings name the database and the work folder), photographs the
// main window from the screen in the input view, presses Start, and, after
// the run, photographs the results view: OUT_FOLDER/window-input.png and
// OUT_FOLDER/window-results.png. While the run works, one more shot
// catches the progress bar (window-progress.png) when a step lasts long
// enough. It prints the longest the event loop went unserved during the
// run (a 50 ms timer's longest wait between two ticks), which is how long
// the window went without repainting. Meant for a real X server
// (scripts/screenshot.sh runs it under Xvfb); the pictures are the
// screen's pixels, not a rendering of the widgets. NAME (default "window")
// opens the file names. A box the run shows (a repair with losses tells of
// them in one) is photographed too, as NAME-box.png, and answered OK.
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "platform/qt_ui.h"
#include "shell/basDBCompact.h"
#include "shell/frmDBMaint.h"
#include "tests/shell/window_controls.h"

namespace {

bool shoot(const QWidget& window, const QString& path) {
  QCoreApplication::processEvents();
  const QPixmap picture = window.screen()->grabWindow(0, window.x(), window.y(), window.width(), window.height());
  if (picture.save(path)) return true;
  std::fprintf(stderr, "window_shots: could not write %s\n", qPrintable(path));
  return false;
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  const QStringList args = QApplication::arguments();
  if (args.size() != 2 && args.size() != 3) {
    std::fprintf(stderr, "usage: window_shots OUT_FOLDER [NAME]\n");
    return 64;
  }
  const QString name = args.size() == 3 ? args[2] : QStringLiteral("window");
  const auto file = [&](const char* view) { return QStringLiteral("%1-%2.png").arg(name, QLatin1String(view)); };
  QApplication::setApplicationDisplayName(platform::kAppTitle);
  platform::useQtUi();
  QApplication::setQuitOnLastWindowClosed(false);
  const QDir out(args[1]);
  basDBCompact program([] {});
  program.Main();
  frmDBMaint* window = program.mainWindow();
  if (window == nullptr) return 2;
  window->move(0, 0);
  bool ok = true;
  // Let the window reach the screen before it is photographed.
  QTimer::singleShot(500, [&] {
    ok = shoot(*window, out.filePath(file("input"))) && ok;
    bool progressShot = false;
    QTimer watcher;
    QElapsedTimer sinceTick;
    qint64 longestWait = 0;
    sinceTick.start();
    QObject::connect(&watcher, &QTimer::timeout, [&] {
      longestWait = std::max(longestWait, sinceTick.restart());
      if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
        ok = shoot(*box, out.filePath(file("box"))) && ok;
        box->accept();
        return;
      }
      const QProgressBar* bar = shell_testing::controls(*window).prgRun;
      if (progressShot || !bar->isVisible() || bar->value() < 100) return;
      progressShot = shoot(*window, out.filePath(file("progress")));
    });
    watcher.start(50);
    shell_testing::controls(*window).btnCompact->click();  // the run, serving the event loop as it works
    watcher.stop();
    std::fprintf(stderr, "window_shots: the event loop waited at most %lld ms during the run\n",
                 static_cast<long long>(longestWait));
    if (!window->isInResultsView()) {
      std::fprintf(stderr, "window_shots: the run did not end in the results view\n");
      ok = false;
    }
    ok = shoot(*window, out.filePath(file("results"))) && ok;
    QApplication::exit(ok ? 0 : 1);
  });
  return QApplication::exec();
}
