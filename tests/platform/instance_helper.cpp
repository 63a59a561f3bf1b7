// A tiny program that takes the single-instance guard of a given key, for
// the two-process tests. Usage: instance_helper KEY
//   first copy:  shows a minimised window, prints "first", and on a later
//                copy's request prints "raised <state>" and exits 0;
//   later copy:  asks the first copy to show itself, prints "asked 1" (or 0)
//                and exits 3 at once.
#include "platform/single_instance.h"
#include "platform/windows.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <cstdio>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 2) return 2;
  platform::SingleInstanceGuard guard(QString::fromLocal8Bit(argv[1]));
  if (guard.earlierCopyRuns()) {
    std::printf("asked %d\n", guard.askEarlierCopyToShowItself() ? 1 : 0);
    return 3;
  }
  QWidget window;
  window.setWindowTitle(QStringLiteral("Repair/Compact Database"));
  window.showMinimized();
  guard.setMainWindow(&window);
  QObject::connect(&guard, &platform::SingleInstanceGuard::showRequested, &app, [&] {
    const auto state = platform::showState(&window);
    std::printf("raised %s\n", state == platform::ShowState::Minimized ? "minimized" : "normal");
    std::fflush(stdout);
    QTimer::singleShot(0, &app, &QApplication::quit);
  });
  QTimer::singleShot(30000, &app, [] { QApplication::exit(4); });  // never wait forever
  std::printf("first\n");
  std::fflush(stdout);
  return app.exec();
}
