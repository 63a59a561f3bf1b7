// PickWorkFolder of the main window: the choice's answer in the folder box.
#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/scripted_ui.h"
#include "shell_test_support.h"

namespace {

TEST(PickWorkFolder, ShowsAChosenFolderAndLeavesTheBoxAloneOnCancel) {
  shell_testing::clearSettings();
  shell_testing::storeSetting(QStringLiteral("WorkDrive"), QStringLiteral("/srv/typed"));
  platform::ScriptedUiScope scripted;
  shell_testing::RecordingProgram program;
  program->Main();
  frmDBMaint& window = program.window();

  scripted->answerBrowse(QString());
  frmDBMaintTestAccess::PickWorkFolder(window);
  EXPECT_EQ(shell_testing::controls(window).txtFolder->text(), QStringLiteral("/srv/typed"));

  QTemporaryDir folder;
  scripted->answerBrowse(folder.path());
  frmDBMaintTestAccess::PickWorkFolder(window);
  // In the user's form: with "\" on Windows.
  EXPECT_EQ(shell_testing::controls(window).txtFolder->text(), QDir::toNativeSeparators(folder.path() + "/"));
  ASSERT_EQ(scripted->browses().size(), 2);
  EXPECT_EQ(scripted->browses().last().owner, &window) << "the browser belongs to the main window";
  EXPECT_EQ(shell_testing::storedSetting(QStringLiteral("WorkDrive")), QStringLiteral("/srv/typed"))
      << "the choice writes no setting";
}

}  // namespace
