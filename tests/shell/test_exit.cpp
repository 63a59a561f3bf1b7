// Exit: the folder box is stored as typed, a "_" work folder goes with
// everything in it, nothing else is touched, and the program ends.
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

// One row of the table below: what the user types and what must be true after Exit. Both texts go
// through expand(), because the temporary folder's path is known only at run time.
struct ExitCase {
  const char* name;
  const char* typed;        // the folder box; {T} stands for a temporary folder
  const char* storedAfter;  // "WorkDrive" after Exit; {T} as above
  bool workFolderGone;      // {T}/_work (and all in it) deleted
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ExitCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const ExitCase& c, std::ostream* out) { *out << c.name; }

class ExitButton : public ::testing::TestWithParam<ExitCase> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.isValid());
    shell_testing::clearSettings();
    shell_testing::storeSetting(QStringLiteral("WorkDrive"), QStringLiteral("before"));
    // The folders and files that a wrong deletion would take.
    shell_testing::makeWorkTree(path("/_work"));
    // These differ from the work folder in the missing underscore, in being a file, or in being a
    // link. If the deletion followed _link, the contents of precious would be lost.
    shell_testing::makeWorkTree(path("/work"));
    shell_testing::makeWorkTree(path("/precious"));
    shell_testing::writeFile(path("/_file"), "a file, not a folder");
    ASSERT_TRUE(QFile::link(path("/precious"), path("/_link")));
  }
  QString path(const char* tail) const { return root_.path() + QString::fromUtf8(tail); }
  QString expand(const char* text) const {
    return QString::fromUtf8(text).replace(QStringLiteral("{T}"), root_.path());
  }

  QTemporaryDir root_;
};

TEST_P(ExitButton, StoresTheBoxAndRemovesOnlyAWorkFolder) {
  const ExitCase& c = GetParam();
  platform::ScriptedUiScope scripted;
  RecordingProgram program;
  program->Main();
  ASSERT_NE(program->mainWindow(), nullptr);
  controls(program.window()).txtFolder->setText(expand(c.typed));

  QTest::mouseClick(controls(program.window()).btnExit, Qt::LeftButton);

  EXPECT_EQ(program.ends(), 1) << "the program ends";
  EXPECT_EQ(program->mainWindow(), nullptr) << "every window unloaded";
  EXPECT_EQ(program->state().objDFInfo, nullptr) << "the shared file utility released";
  EXPECT_EQ(shell_testing::storedSetting(QStringLiteral("WorkDrive")), expand(c.storedAfter));
  EXPECT_EQ(QFileInfo::exists(path("/_work")), !c.workFolderGone);
  EXPECT_TRUE(QFileInfo(path("/work/nested/deeper/DATA.NEW")).isFile());
  EXPECT_TRUE(QFileInfo(path("/precious/nested/deeper/DATA.NEW")).isFile());
  EXPECT_TRUE(QFileInfo(path("/precious/.hidden")).isFile());
  EXPECT_TRUE(QFileInfo(path("/_file")).isFile());
  EXPECT_TRUE(scripted->boxes().isEmpty());
}

// One final separator is ignored, but "_work//" still ends in an empty component after that, which
// has no underscore, so the folder stays. The names become part of the test names and must be
// unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExitButton,
    ::testing::Values(
        ExitCase{"EmptyBoxKeepsTheStoredValue", "", "before", false},
        ExitCase{"BlanksAreStored", "   ", "   ", false},
        ExitCase{"UnderscoreFolderGoes", "{T}/_work", "{T}/_work", true},
        ExitCase{"UnderscoreFolderWithFinalSeparatorGoes", "{T}/_work/", "{T}/_work/", true},
        ExitCase{"SurroundingBlanksStoredAndIgnoredForTheDeletion", "  {T}/_work  ",
                 "  {T}/_work  ", true},
        ExitCase{"TwoFinalSeparatorsLeaveAnEmptyLastComponent", "{T}/_work//", "{T}/_work//", false},
        ExitCase{"FolderWithoutUnderscoreStays", "{T}/work", "{T}/work", false},
        ExitCase{"UnderscoreNameOfAFileStays", "{T}/_file", "{T}/_file", false},
        ExitCase{"UnderscoreNameOfNothing", "{T}/_missing", "{T}/_missing", false},
        ExitCase{"LinkWithUnderscoreNameLeavesItsTargetAlone", "{T}/_link", "{T}/_link", false},
        ExitCase{"VolumeRootStays", "/", "/", false}),
    [](const auto& param) { return std::string(param.param.name); });

// Sets the work folder in the program state and calls ExitApplication directly, without the
// button's click. The folder must go and its parent must stay.
TEST(ExitSequence, RemovesAWorkFolderEvenWhenNothingWasStored) {
  QTemporaryDir root;
  shell_testing::makeWorkTree(root.path() + "/_ABCDEFG");
  platform::ScriptedUiScope scripted;
  RecordingProgram program;
  program->Main();
  program->state().strWorkFolder = root.path() + "/_ABCDEFG";
  program->ExitApplication();
  EXPECT_FALSE(QFileInfo::exists(root.path() + "/_ABCDEFG"));
  EXPECT_TRUE(QFileInfo::exists(root.path()));
  EXPECT_EQ(program.ends(), 1);
}

}  // namespace
