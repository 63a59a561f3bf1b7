// The settings store on a read-only file system: the key cannot be
// created, start-up tells so with its boxes, and the exit still ends the
// program. A POSIX fixture (a tmpfs mounted read-only).
#include <QLineEdit>
#include <QSettings>
#include <gtest/gtest.h>

#include "platform/scripted_ui.h"
#include "settings_boxes.h"
#include "shell_test_support.h"
#include "test_support.h"  // TmpfsMount

namespace {

using platform::kOK;
using shell_testing::RecordingProgram;
using shell_testing::controls;
using shell_testing::kReadFailed;
using shell_testing::settingsBox;

// A settings folder on a read-only file system: the key cannot be created.
class UnusableStore : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!mount_.mounted()) GTEST_SKIP() << "mounting a tmpfs needs root; not permitted here";
    if (!mount_.remountReadOnly()) GTEST_SKIP() << "cannot make the tmpfs read-only here";
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, mount_.path() + "/config");
  }
  void TearDown() override {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       qEnvironmentVariable("XDG_CONFIG_HOME"));
  }
  testing_support::TmpfsMount mount_{"size=1m"};
};

TEST_F(UnusableStore, StartUpShowsThreeBoxesAndOpensWithEmptyBoxes) {
  platform::ScriptedUiScope scripted;
  scripted->expectBox(settingsBox(QStringLiteral("Error creating or accessing registry key (CreateRegistryKey)")), kOK);
  scripted->expectBox(settingsBox(kReadFailed), kOK);
  scripted->expectBox(settingsBox(kReadFailed), kOK);
  RecordingProgram program;
  program->Main();
  ASSERT_NE(program->mainWindow(), nullptr);
  EXPECT_EQ(controls(program.window()).txtDatabase->text(), QString());
  EXPECT_EQ(controls(program.window()).txtFolder->text(), QString());
  EXPECT_EQ(scripted->beeps(), 2) << "the key's box has no beep, each read's has one";

  // Exit with a folder typed: the write fails with its own box and the program still ends.
  scripted->expectBox(
      settingsBox(QStringLiteral("Error writing value to registry (RegSetValueEx failed). (SetProfile)")), kOK);
  program->ExitFromFolderBox(QStringLiteral("/srv/work"));
  EXPECT_EQ(scripted->beeps(), 3);
  EXPECT_EQ(program.ends(), 1);
}

}  // namespace
