// GoogleTest main with a QApplication, for tests of windows, dialogs and the
// local-socket server (they need the application object and its event loop).
#include <QApplication>
#include <gtest/gtest.h>

#include "platform/qt_ui.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen"
                                                                   : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  platform::useQtUi();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
