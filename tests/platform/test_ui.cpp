// The UI seam: the Qt message box with its exact title, text, buttons, icon
// and default button under the offscreen platform, and the scripted UI.
#include "platform/files.h"
#include "platform/scripted_ui.h"
#include "platform/ui.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <ostream>
#include <string>

namespace {

using namespace platform;

// A copy of what the dialog showed, needed because the dialog is no longer there to be inspected
// once messageBox has returned.
struct BoxSeen {
  QString title, text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QList<QMessageBox::StandardButton> buttons;
  QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
};

// Shows `box` through the Qt UI, records what the dialog looks like and
// presses `press` (or the default button when NoButton).
int showAndPress(const MessageBox& box, BoxSeen& seen,
                 QMessageBox::StandardButton press = QMessageBox::NoButton) {
  // Queued before the box opens and run by the dialog's own event loop, since messageBox blocks
  // until a button is pressed. The captured references stay valid because this function is still
  // waiting at that time.
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    // With no message box in front, nothing is recorded and the fields of `seen` keep their
    // defaults.
    if (!dialog) return;
    seen.title = dialog->windowTitle();
    seen.text = dialog->text();
    seen.icon = dialog->icon();
    for (QAbstractButton* button : dialog->buttons())
      seen.buttons.append(dialog->standardButton(button));
    // Sorted by enum value, so expectations do not depend on how the platform arranges its
    // buttons.
    std::sort(seen.buttons.begin(), seen.buttons.end());
    seen.defaultButton = dialog->standardButton(dialog->defaultButton());
    QAbstractButton* target = press == QMessageBox::NoButton ? dialog->defaultButton()
                                                             : dialog->button(press);
    // Closes the dialog, which lets the blocked messageBox call return its answer.
    target->click();
  });
  return ui().messageBox(box);
}

TEST(QtUi, BoxShowsItsFieldsAndAnswersWithTheButtonCode) {
  BoxSeen seen;
  // The fields are text, title, button set, icon, and whether the second button is the default.
  const int answer = showAndPress({QStringLiteral("RegQueryValueEx failed. (GetProfile)"), QString(),
                                   Buttons::OK, Icon::Error, false},
                                  seen);
  EXPECT_EQ(answer, kOK);
  EXPECT_EQ(seen.title, QStringLiteral("Mervane"));  // no title of its own
  EXPECT_EQ(seen.text, QStringLiteral("RegQueryValueEx failed. (GetProfile)"));
  EXPECT_EQ(seen.icon, QMessageBox::Critical);
  EXPECT_EQ(seen.buttons, QList<QMessageBox::StandardButton>{QMessageBox::Ok});
}

// The run's messages name paths in the program's form; the box shows each
// as the user typed it (C:\Data\SHOP.MDB on Windows, where the program's
// form has "/"; on POSIX both are the same text). The other slashes stay.
TEST(QtUi, BoxShowsThePathsItNamesAsTheUserTypesThem) {
  const struct {
    const char* text;   // %1 stands for the path
    const char* typed;  // the path as the user typed it
  } cases[] = {
      {"Database cannot be found at this location.\n%1", "C:\\Data\\Shop Accounts\\SHOP.MDB"},
      {"Could not read \"%1\": Access is denied.", "D:\\work\\SHOP.BAK"},
      {"There is not enough free space on drive %1.    ", "C:\\Work\\"},
      {"These are their names:\r\n\r\n\t%1\r\n\tE:\\x", "\\\\server\\share\\SHOP.NEW"},
      {"ERR: 3049\nDamaged and/or unreadable, see http://example.com/a.\n\nDB:  %1", "C:\\SHOP.MDB"},
  };
  for (const auto& c : cases) {
    const QString typed = QString::fromUtf8(c.typed);
    const QString text = QString::fromUtf8(c.text);
    SCOPED_TRACE(c.typed);
    BoxSeen seen;
    showAndPress({text.arg(inProgramForm(typed)), QString(), Buttons::OK, Icon::None, false}, seen);
    EXPECT_EQ(seen.text, text.arg(typed));
  }
}

// One row of the button table: the set to show, which button must be the default, and the answer
// code expected from the default button and from the other one.
struct ButtonCase {
  Buttons buttons;
  bool secondIsDefault;
  QMessageBox::StandardButton expectedDefault;
  int defaultAnswer;
  QMessageBox::StandardButton other;
  int otherAnswer;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ButtonCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const ButtonCase& c, std::ostream* os) {
  *os << "buttons " << static_cast<int>(c.buttons) << (c.secondIsDefault ? " second" : " first")
      << " default";
}

const char* setName(Buttons buttons) {
  switch (buttons) {
    case Buttons::OK: return "OK";
    case Buttons::OKCancel: return "OKCancel";
    case Buttons::YesNo: return "YesNo";
    case Buttons::RetryCancel: return "RetryCancel";
  }
  return "Other";
}

std::string nameOf(const ::testing::TestParamInfo<ButtonCase>& c) {
  return std::string(setName(c.param.buttons)) + (c.param.secondIsDefault ? "_SecondDefault" : "_FirstDefault");
}

class QtUiButtons : public ::testing::TestWithParam<ButtonCase> {};

TEST_P(QtUiButtons, DefaultButtonAndAnswers) {
  const ButtonCase& c = GetParam();
  const MessageBox box{QStringLiteral("Question?"), QStringLiteral("Own title"), c.buttons,
                       Icon::Question, c.secondIsDefault};
  BoxSeen seen;
  // The box is shown twice: here with no button named, so the default is pressed, and further down
  // with the other button. Each showing gets its own record, as `buttons` is appended to.
  EXPECT_EQ(showAndPress(box, seen), c.defaultAnswer);
  EXPECT_EQ(seen.title, QStringLiteral("Own title"));
  EXPECT_EQ(seen.icon, QMessageBox::Question);
  EXPECT_EQ(seen.defaultButton, c.expectedDefault);
  BoxSeen again;
  EXPECT_EQ(showAndPress(box, again, c.other), c.otherAnswer);
}

INSTANTIATE_TEST_SUITE_P(
    Sets, QtUiButtons,
    ::testing::Values(
        ButtonCase{Buttons::YesNo, false, QMessageBox::Yes, kYes, QMessageBox::No, kNo},
        ButtonCase{Buttons::YesNo, true, QMessageBox::No, kNo, QMessageBox::Yes, kYes},
        ButtonCase{Buttons::OKCancel, false, QMessageBox::Ok, kOK, QMessageBox::Cancel, kCancel},
        ButtonCase{Buttons::RetryCancel, true, QMessageBox::Cancel, kCancel, QMessageBox::Retry,
                   kRetry}),
    nameOf);

// Qt keeps override cursors on a stack, where two sets need two restores. Here two calls with true
// are undone by one with false, so callers need not balance them.
TEST(QtUi, BusyCursorIsOneSettingNotAStack) {
  ui().setBusyCursor(true);
  ui().setBusyCursor(true);
  ASSERT_NE(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
  ui().setBusyCursor(false);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  // Switching off a cursor that is already off must do nothing.
  ui().setBusyCursor(false);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(ScriptedUi, RecordsAndAnswersFromQueues) {
  // Replaces the object that ui() returns until the scope ends, so the calls below reach the
  // script and open no dialog.
  ScriptedUiScope scripted;
  const MessageBox box{QStringLiteral("Retry?"), QString(), Buttons::RetryCancel, Icon::Warning, true};
  // Box answers are used in the order they were queued. This one also checks the fields of the
  // box; the next, from answerNextBox, accepts any box, which is why the unrelated question below
  // gets kNo.
  scripted->expectBox(box, kRetry);
  scripted->answerNextBox(kNo);
  scripted->answerBrowse(QStringLiteral("/srv/work"));
  QWidget owner;
  EXPECT_EQ(ui().messageBox(box), kRetry);
  EXPECT_EQ(ui().messageBox({QStringLiteral("Any"), QString(), Buttons::YesNo, Icon::Question, false}), kNo);
  EXPECT_EQ(ui().browseForFolder(&owner, QStringLiteral("Browse for work area")), QStringLiteral("/srv/work"));
  ui().beep();
  ui().setBusyCursor(true);
  ui().yield();
  ui().setBusyCursor(false);
  EXPECT_EQ(scripted->boxes().size(), 2);
  ASSERT_EQ(scripted->browses().size(), 1);
  // The owner is compared by address; the widget is not shown.
  EXPECT_EQ(scripted->browses()[0].owner, &owner);
  EXPECT_EQ(scripted->browses()[0].prompt, QStringLiteral("Browse for work area"));
  EXPECT_EQ(scripted->beeps(), 1);
  EXPECT_EQ(scripted->yields(), 1);
  EXPECT_EQ(scripted->cursorChanges(), (QList<bool>{true, false}));
}

TEST(ScriptedUi, FailsOnUnexpectedOrDifferentBoxes) {
  // Each macro catches the failure that the scripted UI reports and passes if its text contains
  // the given words. The scope sits inside the statement so that failures reported when it ends
  // are caught too. An unexpected box still gets an answer, kCancel, so the code under test can
  // carry on.
  EXPECT_NONFATAL_FAILURE(
      {
        ScriptedUiScope scripted;
        EXPECT_EQ(ui().messageBox({QStringLiteral("Nobody asked"), QString(), Buttons::OK,
                                   Icon::None, false}),
                  kCancel);
      },
      "Unexpected message box");
  // Text, title, buttons and default agree; the icon alone, Error against Warning, is enough to
  // differ.
  EXPECT_NONFATAL_FAILURE(
      {
        ScriptedUiScope scripted;
        scripted->expectBox({QStringLiteral("Expected"), QString(), Buttons::OK, Icon::Error, false}, kOK);
        ui().messageBox({QStringLiteral("Expected"), QString(), Buttons::OK, Icon::Warning, false});
      },
      "differs");
  EXPECT_NONFATAL_FAILURE(
      {
        ScriptedUiScope scripted;
        ui().browseForFolder(nullptr, QStringLiteral("Pick"));
      },
      "Unexpected folder browser");
  // No box is shown at all: the leftover answer is reported when the scope ends, so a test cannot
  // pass while the code skips a question.
  EXPECT_NONFATAL_FAILURE(
      {
        ScriptedUiScope scripted;
        scripted->answerNextBox(kOK);
      },
      "were not used");
}

TEST(ScriptedUi, ScopePutsThePreviousUiBack) {
  // Kept as an address, because what matters is that the very same object comes back.
  Ui* before = &ui();
  {
    ScriptedUiScope scripted;
    EXPECT_EQ(&ui(), &*scripted);
  }
  EXPECT_EQ(&ui(), before);
}

}  // namespace
