// GoogleTest main for the shell, form-utility and work-folder tests: a
// QApplication (offscreen unless told otherwise) in a private home of its
// own, so that the tests never meet the user's settings, a running copy of
// the program or another test process: settings ($XDG_CONFIG_HOME and
// QSettings' user path) and the single-instance lock ($XDG_RUNTIME_DIR)
// live in a temporary folder made for this process.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/qt_ui.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir home;
  if (!home.isValid()) return 2;
  const QString config = home.filePath(QStringLiteral("config"));
  const QString runtime = home.filePath(QStringLiteral("run"));
  QDir().mkpath(config);
  QDir().mkpath(runtime);
  QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
  qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));

  QApplication app(argc, argv);
  QApplication::setApplicationDisplayName(platform::kAppTitle);
  platform::useQtUi();
  QApplication::setQuitOnLastWindowClosed(false);
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
