// The single-instance guard with real `mervane` processes: a second start
// ends at once, touches no setting and brings the first copy's window
// forward, restored when it was minimised.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/scripted_ui.h"
#include "platform/single_instance.h"
#include "platform/windows.h"
#include "shell_test_support.h"

namespace {

using shell_testing::RecordingProgram;

constexpr int kGenerousMs = 30000;  // a bound against hanging, not a speed target

// A settings folder whose values a copy of the program could not read
// without showing a box (and so without waiting for a user): any read of
// them would keep the process from ending.
QString makePoisonedConfig(const QTemporaryDir& dir) {
  const QString folder = dir.path() + "/config/Halvorne, Inc.";
  QDir().mkpath(folder);
  QFile file(folder + "/Tessaline.conf");
  file.open(QIODevice::WriteOnly);
  file.write("[General]\nDatabaseLocation=" + QByteArray(300, 'd') + "\nWorkDrive=" +
             QByteArray(300, 'w') + "\n");
  file.close();
  return dir.path() + "/config";
}

QByteArray contentsOf(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void startMervane(QProcess& process, const QString& configHome, const QString& runtimeDir) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("XDG_CONFIG_HOME", configHome);
  env.insert("XDG_RUNTIME_DIR", runtimeDir);
  process.setProcessEnvironment(env);
  process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process.start(QStringLiteral(MERVANE_GUI_EXE), {});
  ASSERT_TRUE(process.waitForStarted(kGenerousMs));
}

// This test process runs start-up as the first copy; a real `mervane` is the second.
TEST(SingleInstance, ASecondStartRestoresAndRaisesTheFirstCopysMinimisedWindow) {
  shell_testing::clearSettings();
  platform::ScriptedUiScope scripted;
  RecordingProgram first;
  first->Main();
  ASSERT_NE(first->mainWindow(), nullptr);
  frmDBMaint& window = first.window();
  window.showMinimized();
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.isMinimized(); }, kGenerousMs));
  QSignalSpy requests(&platform::SingleInstanceGuard::forThisProgram(),
                      &platform::SingleInstanceGuard::showRequested);

  QTemporaryDir secondHome;
  const QString config = makePoisonedConfig(secondHome);
  const QString settingsFile = config + "/Halvorne, Inc./Tessaline.conf";
  const QByteArray settingsBefore = contentsOf(settingsFile);
  QProcess second;
  startMervane(second, config, qEnvironmentVariable("XDG_RUNTIME_DIR"));
  // The first copy's event loop must run to answer the request.
  ASSERT_TRUE(QTest::qWaitFor([&] { return second.state() == QProcess::NotRunning; }, kGenerousMs))
      << "the second copy did not end";

  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 0);
  EXPECT_EQ(contentsOf(settingsFile), settingsBefore) << "the second copy wrote a setting";
  EXPECT_EQ(requests.count(), 1);
  EXPECT_FALSE(window.isMinimized()) << "restored to its normal size and place";
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(QApplication::activeWindow(), &window) << "brought to the foreground";
  EXPECT_EQ(first.ends(), 0) << "the first copy runs on";
}

// Two real `mervane` processes.
TEST(SingleInstance, ASecondMervaneEndsAtOnceWhileTheFirstRunsOn) {
  QTemporaryDir home;
  const QString runtime = home.path() + "/run";
  QDir().mkpath(runtime);
  QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  const QString config = home.path() + "/config";
  QDir().mkpath(config);

  QProcess first;
  startMervane(first, config, runtime);
  // The first copy is ready once it listens for later copies.
  const QString socket = runtime + "/mervane-" + QString::number(::getuid()) + ".sock";
  ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(socket); }, kGenerousMs))
      << "the first copy never started listening";
  // Having read its settings, the first copy reads none again before Exit;
  // now poison them, so that a second copy that read them would wait on a box.
  const QString settingsFile = makePoisonedConfig(home) + "/Halvorne, Inc./Tessaline.conf";
  const QByteArray settingsBefore = contentsOf(settingsFile);

  QProcess second;
  startMervane(second, config, runtime);
  EXPECT_TRUE(second.waitForFinished(kGenerousMs)) << "the second copy did not end";
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 0);
  EXPECT_EQ(contentsOf(settingsFile), settingsBefore) << "a setting was written";
  EXPECT_EQ(first.state(), QProcess::Running) << "the first copy runs on";

  first.kill();
  first.waitForFinished(kGenerousMs);
}

}  // namespace
