// The main window as start-up shows it: layout from the twips table, tab
// sequence, focus, buttons, the two views.
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTextBlock>
#include <gtest/gtest.h>

#include <vector>

#include "engine/size_report.h"
#include "formutil/twips.h"
#include "platform/files.h"
#include "platform/scripted_ui.h"
#include "platform/window_menu.h"
#include "shell/artwork.h"
#include "shell_test_support.h"

namespace {

using shell_testing::RecordingProgram;
using shell_testing::controls;

// Starts the program through Main() with known settings and leaves its window active. scripted_ is
// declared before program_, so it is built first and destroyed last.
class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    shell_testing::clearSettings();
    // Stored before Main(), because start-up fills the two boxes from these settings.
    shell_testing::storeSetting(QStringLiteral("DatabaseLocation"), QStringLiteral("/srv/data/SALES.MDB"));
    shell_testing::storeSetting(QStringLiteral("WorkDrive"), QStringLiteral("/srv/work"));
    program_->Main();
    ASSERT_NE(program_->mainWindow(), nullptr);
    window().activateWindow();
    // QApplication::focusWidget() reports a widget only while a window of the application is
    // active, so the focus tests depend on this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
  }
  frmDBMaint& window() { return program_.window(); }

  platform::ScriptedUiScope scripted_;
  RecordingProgram program_;
};

struct Placement {
  const char* control;
  QRect twips;  // left, top, width, height
};

// The twips of the design in pixels of the window's layout, grown for its font.
QRect laidOut(const frmDBMaint& w, const QRect& twips) {
  // With no growth 15 twips make one pixel: the window's 5535 x 2310 twips become 369 x 154.
  return formutil::twipsRect(twips.x(), twips.y(), twips.width(), twips.height(), w.layoutGrowth());
}

QWidget* controlNamed(frmDBMaint& w, const std::string& name) {
  if (name == "btnCompact") return controls(w).btnCompact;
  if (name == "btnExit") return controls(w).btnExit;
  if (name == "CmdHelp") return controls(w).CmdHelp;
  if (name == "lblDatabase") return controls(w).lblDatabase;
  if (name == "txtDatabase") return controls(w).txtDatabase;
  if (name == "lblFolder") return controls(w).lblFolder;
  if (name == "txtFolder") return controls(w).txtFolder;
  if (name == "frameResults") return controls(w).frameResults;
  if (name == "txtResults") return controls(w).txtResults;
  return nullptr;
}

TEST_F(MainWindowTest, ControlsStandWhereTheTwipsTablePutsThem) {
  const Placement table[] = {
      {"btnCompact", {120, 1680, 2175, 375}},  {"btnExit", {4440, 1680, 975, 375}},
      {"CmdHelp", {3960, 1680, 375, 375}},     {"lblDatabase", {120, 240, 2295, 255}},
      {"txtDatabase", {120, 480, 5295, 285}},  {"lblFolder", {120, 960, 5295, 255}},
      {"txtFolder", {120, 1200, 5295, 285}},   {"frameResults", {120, 3120, 5295, 1815}},
      {"txtResults", {120, 240, 5055, 1335}},
  };
  for (const Placement& p : table) {
    QWidget* control = controlNamed(window(), p.control);
    ASSERT_NE(control, nullptr) << p.control;
    EXPECT_EQ(control->geometry(), laidOut(window(), p.twips)) << p.control;
  }
  EXPECT_EQ(controls(window()).txtResults->parentWidget(), controls(window()).frameResults);
}

TEST_F(MainWindowTest, IsAFixedCentredWindowWithoutMinimizeMaximizeOrClose) {
  frmDBMaint& w = window();
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Repair/Compact Database"));
  EXPECT_EQ(w.size(), laidOut(w, QRect(0, 0, 5535, 2310)).size()) << "369 x 154 at the design's own growth";
  EXPECT_EQ(w.minimumSize(), w.maximumSize()) << "the user cannot resize it";
  EXPECT_FALSE(w.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_FALSE(w.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
  EXPECT_FALSE(w.windowFlags().testFlag(Qt::WindowCloseButtonHint)) << "the load step took Close out";
  for (const auto& item : platform::menuItems(platform::systemMenu(&w, false)))
    EXPECT_NE(item.command, platform::syscmd::kClose);
  const QRect area = w.screen()->availableGeometry();
  EXPECT_NEAR(w.frameGeometry().center().x(), area.width() / 2.0, 1.0);
  EXPECT_NEAR(w.frameGeometry().center().y(), area.height() / 2.0, 1.0);
  EXPECT_FALSE(w.windowIcon().pixmap(32, 32).isNull());
  EXPECT_FALSE(controls(w).CmdHelp->icon().isNull());
  EXPECT_TRUE(controls(w).CmdHelp->text().isEmpty());
}

TEST_F(MainWindowTest, ShowsTheTextsOfItsControlsAndTheFilledBoxes) {
  frmDBMaint& w = window();
  EXPECT_EQ(controls(w).btnCompact->text(), QStringLiteral("Start Repair/Compact"));
  EXPECT_EQ(controls(w).btnExit->text(), QStringLiteral("Exit"));
  EXPECT_EQ(controls(w).lblDatabase->text(), QStringLiteral("Database to Repair/Compact:"));
  EXPECT_EQ(controls(w).lblFolder->text(), QStringLiteral("Temporary Work Folder:"));
  EXPECT_EQ(controls(w).frameResults->title(), QStringLiteral("Success!!"));
  EXPECT_EQ(controls(w).txtDatabase->text(), QStringLiteral("/srv/data/SALES.MDB"));
  EXPECT_EQ(controls(w).txtFolder->text(), QStringLiteral("/srv/work"));
  EXPECT_FALSE(controls(w).txtDatabase->isReadOnly());
  EXPECT_FALSE(controls(w).txtFolder->isReadOnly());
  EXPECT_TRUE(controls(w).txtResults->isReadOnly());
}

TEST_F(MainWindowTest, OnlyTheFrameCaptionIsBoldAt8Point25) {
  const QFont caption = controls(window()).frameResults->font();
  EXPECT_TRUE(caption.bold());
  EXPECT_DOUBLE_EQ(caption.pointSizeF(), 8.25);
  EXPECT_FALSE(controls(window()).txtResults->font().bold());
  EXPECT_FALSE(controls(window()).btnExit->font().bold());
}

TEST_F(MainWindowTest, OpensInTheInputViewWithTheFrameHiddenBelowTheClientArea) {
  frmDBMaint& w = window();
  EXPECT_FALSE(w.isInResultsView());
  EXPECT_FALSE(controls(w).frameResults->isVisible());
  EXPECT_GE(controls(w).frameResults->y(), w.height());
  for (QWidget* c : {static_cast<QWidget*>(controls(w).lblDatabase), static_cast<QWidget*>(controls(w).txtDatabase),
                     static_cast<QWidget*>(controls(w).lblFolder), static_cast<QWidget*>(controls(w).txtFolder),
                     static_cast<QWidget*>(controls(w).btnCompact), static_cast<QWidget*>(controls(w).CmdHelp),
                     static_cast<QWidget*>(controls(w).btnExit)})
    EXPECT_TRUE(c->isVisible()) << c->metaObject()->className();
}

TEST_F(MainWindowTest, FocusStartsOnStartAndTabFollowsTheTable) {
  frmDBMaint& w = window();
  EXPECT_EQ(QApplication::focusWidget(), controls(w).btnCompact);
  const QWidget* expected[] = {controls(w).btnExit, controls(w).CmdHelp, controls(w).txtDatabase, controls(w).txtFolder, controls(w).btnCompact};
  for (const QWidget* next : expected) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), next);
  }
}

TEST_F(MainWindowTest, NoButtonIsDefaultAndEscapeDoesNothing) {
  frmDBMaint& w = window();
  for (QPushButton* b : {controls(w).btnCompact, controls(w).btnExit, controls(w).CmdHelp}) {
    EXPECT_FALSE(b->autoDefault());
    EXPECT_FALSE(b->isDefault());
  }
  QTest::keyClick(controls(w).txtFolder, Qt::Key_Escape);
  QTest::keyClick(controls(w).txtFolder, Qt::Key_Return);  // Enter in a box presses no button
  QTest::keyClick(&w, Qt::Key_Escape);
  EXPECT_TRUE(w.isVisible());
  EXPECT_EQ(program_.ends(), 0);
}

TEST_F(MainWindowTest, EnterPressesTheButtonThatHasTheFocus) {
  frmDBMaint& w = window();
  QPointer<frmDBMaint> guard(&w);
  controls(w).btnExit->setFocus();
  QTest::keyClick(controls(w).btnExit, Qt::Key_Return);
  EXPECT_EQ(program_.ends(), 1);
  EXPECT_EQ(shell_testing::storedSetting(QStringLiteral("WorkDrive")), QStringLiteral("/srv/work"));
}

TEST_F(MainWindowTest, HelpDoesNothing) {
  QTest::mouseClick(controls(window()).CmdHelp, Qt::LeftButton);
  EXPECT_TRUE(window().isVisible());
  EXPECT_EQ(program_.ends(), 0);
  EXPECT_TRUE(scripted_->boxes().isEmpty());
}

TEST_F(MainWindowTest, ResultsViewShowsTheFrameInPlaceOfTheInputsWithExitInFront) {
  frmDBMaint& w = window();
  controls(w).txtResults->setPlainText(QStringLiteral("report"));
  w.ShowResultsView();
  EXPECT_TRUE(w.isInResultsView());
  for (QWidget* c : {static_cast<QWidget*>(controls(w).lblDatabase), static_cast<QWidget*>(controls(w).txtDatabase),
                     static_cast<QWidget*>(controls(w).lblFolder), static_cast<QWidget*>(controls(w).txtFolder),
                     static_cast<QWidget*>(controls(w).btnCompact)})
    EXPECT_FALSE(c->isVisible());
  EXPECT_TRUE(controls(w).frameResults->isVisible());
  QRect moved = laidOut(w, QRect(120, 3120, 5295, 1815));
  moved.moveTop(laidOut(w, QRect(120, 240, 2295, 255)).top());
  EXPECT_EQ(controls(w).frameResults->geometry(), moved) << "at the top of lblDatabase";
  EXPECT_EQ(QApplication::focusWidget(), controls(w).btnExit);
  // Help and Exit stay in front of the frame's lower right corner.
  EXPECT_EQ(w.childAt(controls(w).btnExit->geometry().center()), controls(w).btnExit);
  EXPECT_EQ(w.childAt(controls(w).CmdHelp->geometry().center()), controls(w).CmdHelp);
  QTest::mouseClick(controls(w).btnExit, Qt::LeftButton);
  EXPECT_EQ(program_.ends(), 1) << "Exit still works in the results view";
}

// The report's first line is the database's path, in the program's form
// (on Windows with "/"); the box shows it as the user typed it.
TEST_F(MainWindowTest, TheReportNamesTheDatabaseAsTheUserTypedIt) {
  frmDBMaint& w = window();
  const QString typed = QStringLiteral("C:\\Data\\SHOP.MDB");
  w.ShowReport(engine::SizeReport(platform::inProgramForm(typed), 2048, 1024, QLocale(QLocale::English)));
  EXPECT_EQ(controls(w).txtResults->document()->firstBlock().text(), typed);
  EXPECT_TRUE(controls(w).txtResults->toPlainText().contains(QStringLiteral("Original File Size")));
}

}  // namespace

namespace {

// The window on its own, loaded by no program module: a press of Start or
// Exit only tells what the user did, with the boxes' texts as they stand,
// and nothing else happens (no check, no run, no box, no end).
TEST(MainWindowAlone, TellsThePressesOfStartAndExitWithTheBoxesTexts) {
  platform::ScriptedUiScope scripted;
  DBCompactState state;
  state.strDBPath = QStringLiteral("/srv/data/SALES.MDB");
  frmDBMaint window(state);
  window.show();
  const frmDBMaintTestAccess::Controls c = controls(window);
  c.txtDatabase->setText(QStringLiteral("  /srv/data/other.mdb "));
  c.txtFolder->setText(QStringLiteral("/srv/work/"));
  std::vector<shell::StartSelection> starts;
  QStringList exits;
  QObject::connect(&window, &frmDBMaint::startPressed,
                   [&](const shell::StartSelection& selection) { starts.push_back(selection); });
  QObject::connect(&window, &frmDBMaint::exitPressed, [&](const QString& folder) { exits << folder; });

  QTest::mouseClick(c.btnCompact, Qt::LeftButton);
  c.txtFolder->clear();
  QTest::mouseClick(c.btnExit, Qt::LeftButton);

  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].database, QStringLiteral("  /srv/data/other.mdb "));
  EXPECT_EQ(starts[0].workFolder, QStringLiteral("/srv/work/"));
  EXPECT_EQ(exits, QStringList{QString()});
  EXPECT_EQ(state.strDBPath, QStringLiteral("/srv/data/SALES.MDB")) << "the window runs nothing itself";
  EXPECT_TRUE(scripted->boxes().isEmpty());
  EXPECT_TRUE(window.isVisible());
}

// The icon files the package installs are the picture the window shows,
// drawn by the same code at each size.
TEST(WindowIcon, TheInstalledIconFilesAreTheWindowsPicture) {
  if (!MERVANE_ICON_FILES_DRAWN) GTEST_SKIP() << "a cross-build draws no icon files (the Linux package's)";
  shell_testing::RecordingProgram program;
  const frmDBMaint window(program->state());
  const QImage shown = window.windowIcon().pixmap(32, 32).toImage();
  EXPECT_EQ(shown.convertToFormat(QImage::Format_ARGB32_Premultiplied), mervaneIconImage(32));
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    const QString file = QStringLiteral(MERVANE_BINARY_DIR "/app/gui/icons/%1x%1/apps/mervane.png").arg(size);
    const QImage installed(file);
    ASSERT_FALSE(installed.isNull()) << file.toStdString() << " was not written";
    EXPECT_EQ(installed.convertToFormat(QImage::Format_ARGB32_Premultiplied), mervaneIconImage(size)) << size;
  }
}

}  // namespace

