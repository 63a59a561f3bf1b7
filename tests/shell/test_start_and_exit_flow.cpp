// Start-up and Exit as a new user meets them: start, type a folder, Exit,
// start again.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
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

// Runs start-up and Exit through the real window and the settings store. The first test checks
// what start-up leaves behind: the current folder, a visible window and a filled objDFInfo. The
// second starts the program twice: Exit in the first saves the typed folder and removes it from
// disk, and the second start shows the saved path again.
TEST(StartUp, MakesTheProgramsFolderCurrentAndShowsTheWindow) {
  shell_testing::clearSettings();
  platform::ScriptedUiScope scripted;
  // Starts from another folder, so that the match below has to come from Main.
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

// The paths as a user of the system types them and its settings hold them:
// "\" on Windows. The checks find the database's folder and the run goes
// ahead, and Exit removes the "_" work folder the box names.
TEST(SystemsOwnPaths, AreRepairedAndTheWorkFolderTheyNameIsRemoved) {
  const QString source = QStringLiteral(MERVANE_CORPUS_DIR "/jet4/empty.mdb");
  if (!QFile::exists(source)) GTEST_SKIP() << "the corpus (../shared/corpus) is not here";
  shell_testing::clearSettings();
  QTemporaryDir root;
  ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("Data")));
  const QString database = root.path() + QStringLiteral("/Data/shop.mdb");
  ASSERT_TRUE(QFile::copy(source, database));
  QFile::setPermissions(database, QFile::ReadOwner | QFile::WriteOwner);
  const QString workFolder = root.path() + QStringLiteral("/_WORKTST");
  ASSERT_TRUE(QDir().mkpath(workFolder));
  const QString typedDatabase = QDir::toNativeSeparators(database);
  const QString typedFolder = QDir::toNativeSeparators(workFolder + QLatin1Char('/'));
  shell_testing::storeSetting(QStringLiteral("DatabaseLocation"), typedDatabase);
  shell_testing::storeSetting(QStringLiteral("WorkDrive"), typedFolder);
  platform::ScriptedUiScope scripted;

  RecordingProgram program;
  program->Main();
  ASSERT_NE(program->mainWindow(), nullptr);
  EXPECT_EQ(controls(program.window()).txtDatabase->text(), typedDatabase);
  EXPECT_EQ(controls(program.window()).txtFolder->text(), typedFolder);
  QTest::mouseClick(controls(program.window()).btnCompact, Qt::LeftButton);
  for (const platform::MessageBox& box : scripted->boxes()) ADD_FAILURE() << platform::describe(box).toStdString();
  EXPECT_TRUE(controls(program.window()).btnCompact->isHidden()) << "the window is not in its results view";

  QTest::mouseClick(controls(program.window()).btnExit, Qt::LeftButton);
  EXPECT_EQ(program.ends(), 1);
  EXPECT_EQ(shell_testing::storedSetting(QStringLiteral("WorkDrive")), typedFolder);
  EXPECT_FALSE(QFileInfo::exists(workFolder));
  EXPECT_TRUE(QFileInfo::exists(database));
}

}  // namespace
