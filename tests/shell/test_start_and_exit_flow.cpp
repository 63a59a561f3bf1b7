// Start-up and Exit as a new user meets them: start, type a folder, Exit,
// start again.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "platform/scripted_ui.h"
#include "shell_test_support.h"

namespace {

using shell_testing::RecordingProgram;
using shell_testing::controls;

TEST(StartUp, MakesTheProgramsFolderCurrentAndShowsTheWindow) {
  shell_testing::clearSettings();
  platform::ScriptedUiScope scripted;
  QDir::setCurrent(QDir::tempPath());
  RecordingProgram program;
  program->Main();
  EXPECT_EQ(QFileInfo(QDir::currentPath()).canonicalFilePath(),
            QFileInfo(QCoreApplication::applicationDirPath()).canonicalFilePath());
  ASSERT_NE(program->mainWindow(), nullptr);
  EXPECT_TRUE(program.window().isVisible());
  EXPECT_NE(program->state().objDFInfo, nullptr);
  EXPECT_EQ(program.ends(), 0);
}

TEST(NewUser, TheTypedFolderComesBackAndTheWorkFolderIsGone) {
  shell_testing::clearSettings();
  QTemporaryDir root;
  const QString workFolder = root.path() + "/_QWERTYU";
  shell_testing::makeWorkTree(workFolder);
  platform::ScriptedUiScope scripted;

  {
    RecordingProgram first;
    first->Main();
    ASSERT_NE(first->mainWindow(), nullptr);
    EXPECT_EQ(controls(first.window()).txtDatabase->text(), QStringLiteral("unknown"));
    EXPECT_EQ(controls(first.window()).txtFolder->text(), QString());
    QTest::mouseClick(controls(first.window()).txtFolder, Qt::LeftButton);
    QTest::keyClicks(controls(first.window()).txtFolder, workFolder);
    QTest::mouseClick(controls(first.window()).btnExit, Qt::LeftButton);
    EXPECT_EQ(first.ends(), 1);
  }
  EXPECT_EQ(shell_testing::storedSetting(QStringLiteral("WorkDrive")), workFolder);
  EXPECT_FALSE(QFileInfo::exists(workFolder));

  RecordingProgram second;
  second->Main();
  ASSERT_NE(second->mainWindow(), nullptr);
  EXPECT_EQ(controls(second.window()).txtFolder->text(), workFolder);
  EXPECT_EQ(controls(second.window()).txtDatabase->text(), QStringLiteral("unknown"));
  EXPECT_TRUE(scripted->boxes().isEmpty());
}

}  // namespace
