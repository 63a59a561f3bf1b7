// The log-on window, driven with QTest under the offscreen platform.
//
// Most cases here read the [User] rows from memory through the query
// layer's TableSource (a stand-in for the file's rows, not for the engine:
// the connection string, the statements and the record set are the real
// ones), which makes rows such as a Null password easy to state.
// test_frmLogon_database.cpp runs the window over real built files; missing
// databases and databases without a [User] table are real files here too.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "core/failure.h"
#include "jet/query/query.h"
#include "logon/frmLogon.h"
#include "logon/password_component.h"
#include "logon/pbkdf2_password.h"
#include "platform/scripted_ui.h"
#include "tests/logon/corpus.h"

namespace {

namespace jet = mervane::jet;
using platform::Buttons;
using platform::Icon;

// Builds a Text cell. The kind has to be set along with the text, because a Value left at its
// defaults is what null() hands out as Null.
jet::Value text(const std::string& s) {
  jet::Value v;
  v.kind = jet::ValueKind::Text;
  v.text = s;
  return v;
}

jet::Value integer(std::int64_t n) {
  jet::Value v;
  v.kind = jet::ValueKind::Integer;
  v.integer = n;
  return v;
}

// A default-constructed Value stands for a Null cell, such as the password of a user who never got
// one.
jet::Value null() { return {}; }

// A [User] table held in memory.
class UserRows : public jet::TableSource {
 public:
  // The cells of each row stand in the order that column_names returns, so row[2] is ActiveStatus
  // and row[3] is Password. Tests may change the rows after SetUp, as long as they do it before
  // Init reads them.
  std::vector<std::vector<jet::Value>> rows;
  // Filled by the opener that SetUp installs, not by this class, so that a test can check which
  // path Init asked for and how often.
  mutable std::vector<std::string> pathsOpened;

  // The match on "User" is exact, and any other name fails with 3078, the number that
  // test_query.cpp expects of a real file without the table.
  std::vector<std::string> column_names(const std::string& table) const override {
    if (table != "User") throw mervane::Failure(3078, "no table " + table);
    return {"UserName", "UserID", "ActiveStatus", "Password"};
  }
  // The table name is ignored, since there is one table only. A visitor that returns false ends
  // the walk early.
  void for_each_row(const std::string&,
                    const std::function<bool(const std::vector<jet::Value>&)>& visit) const override {
    for (const auto& row : rows) {
      if (!visit(row)) return;
    }
  }
};

// Gives the stored form of a password, made with 1000 iterations. The salt differs on each call,
// so two results for the same password are not equal and only verify can match them.
std::string hashed(const char* password) {
  return logon::Pbkdf2PasswordComponent::hash(QString::fromUtf8(password), 1000).toStdString();
}

platform::MessageBox box(const QString& text, const QString& title) {
  return {text, title, Buttons::OK, Icon::Error, false};
}

// Googletest builds a new fixture for each test, so changed rows or a half-used window never reach
// the next one. SetUp only installs the opener; each test calls Init itself when it needs the user
// list.
class LogonWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    users_ = std::make_shared<UserRows>();
    // Bob's status drops him from the list, so the positions become alice 0, carol 1 and dave 2.
    // The ids 1, 7 and 9 differ from these positions, which shows up a mix-up of index and id.
    users_->rows = {
        {text("alice"), integer(1), integer(0), text(hashed("apple"))},
        {text("bob"), integer(2), integer(1), text(hashed("banana"))},  // not active
        {text("carol"), integer(7), integer(0), text(hashed("cherry"))},
        {text("dave"), integer(9), integer(0), null()},
    };
    // Every call returns the same shared rows, whatever the path, so edits a test makes before
    // Init are seen by the window.
    window_.SetSourceOpener([this](const std::string& path) {
      users_->pathsOpened.push_back(path);
      return users_;
    });
  }

  // The box is cleared first because a refused password stays in it: without that, "apple" typed
  // after "cherry" would be checked as "cherryapple".
  void typeAndPressOK(const QString& password) {
    window_.Password->clear();
    QTest::keyClicks(window_.Password, password);
    QTest::mouseClick(window_.OKButton, Qt::LeftButton);
  }

  // Declared before window_ and therefore destroyed after it, so the opener's captured fixture
  // still has its rows while the window is torn down.
  std::shared_ptr<UserRows> users_;
  frmLogon window_;
};

TEST_F(LogonWindowTest, InitListsActiveUsersWithTheirIdsAndSelectsTheFirst) {
  platform::ScriptedUiScope ui;
  ASSERT_TRUE(window_.Init(QStringLiteral("/srv/db/users.mdb")));
  ASSERT_EQ(window_.UserList->count(), 3);
  EXPECT_EQ(window_.UserList->itemText(0), QStringLiteral("alice"));
  EXPECT_EQ(window_.UserList->itemText(1), QStringLiteral("carol"));
  EXPECT_EQ(window_.UserList->itemText(2), QStringLiteral("dave"));
  // The item data carries the UserID: position 1 holds carol, whose id is 7.
  EXPECT_EQ(window_.UserList->itemData(1).toInt(), 7);
  EXPECT_EQ(window_.UserList->currentIndex(), 0);
  // A successful Init only fills the list; bOK turns true on a right password and not before.
  EXPECT_FALSE(window_.bOK());
  EXPECT_EQ(users_->pathsOpened, std::vector<std::string>{"/srv/db/users.mdb"});
}

// Status -1 counts as not active, like bob's 1. Init returns false here without a message, so a
// caller cannot take false alone to mean that an error was shown.
TEST_F(LogonWindowTest, NoActiveUserGivesAnEmptyListAndNoMessage) {
  for (auto& row : users_->rows) row[2] = integer(-1);
  platform::ScriptedUiScope ui;
  EXPECT_FALSE(window_.Init(QStringLiteral("/srv/db/users.mdb")));
  EXPECT_EQ(window_.UserList->count(), 0);
  EXPECT_TRUE(ui->boxes().isEmpty());
}

// "cherry" belongs to the second entry. The test fails if the window checks against the first user
// instead of the selected one.
TEST_F(LogonWindowTest, RightPasswordOfAnotherUserLogsOn) {
  platform::ScriptedUiScope ui;
  ASSERT_TRUE(window_.Init(QStringLiteral("/srv/db/users.mdb")));
  window_.show();
  window_.UserList->setCurrentIndex(1);
  typeAndPressOK(QStringLiteral("cherry"));
  EXPECT_TRUE(window_.bOK());
  EXPECT_FALSE(window_.isVisible());
}

TEST_F(LogonWindowTest, WrongPasswordWarnsKeepsTheTextAndAllowsAnotherTry) {
  platform::ScriptedUiScope ui;
  ASSERT_TRUE(window_.Init(QStringLiteral("/srv/db/users.mdb")));
  window_.show();
  // The expected box is queued before the click, because the click runs the password check and
  // shows the box before mouseClick returns.
  ui->expectBox(box(QStringLiteral("Invalid Password"), QStringLiteral("Repair/Compact")), platform::kOK);
  typeAndPressOK(QStringLiteral("cherry"));  // carol's, but alice is selected
  EXPECT_FALSE(window_.bOK());
  EXPECT_TRUE(window_.isVisible());
  EXPECT_EQ(window_.Password->text(), QStringLiteral("cherry"));
  // focusWidget names the child that holds the focus within this window, so the check does not
  // depend on the window being the active one.
  EXPECT_EQ(window_.focusWidget(), window_.Password);

  typeAndPressOK(QStringLiteral("apple"));
  EXPECT_TRUE(window_.bOK());
}

// No key is sent for the empty string, so the box stays empty. A check that treated Null as an
// empty password would let dave in here.
TEST_F(LogonWindowTest, UserWithoutStoredPasswordNeverLogsOn) {
  platform::ScriptedUiScope ui;
  ASSERT_TRUE(window_.Init(QStringLiteral("/srv/db/users.mdb")));
  window_.show();
  window_.UserList->setCurrentIndex(2);  // dave: Password is Null
  ui->expectBox(box(QStringLiteral("Invalid Password"), QStringLiteral("Repair/Compact")), platform::kOK);
  typeAndPressOK(QString());
  EXPECT_FALSE(window_.bOK());
}

TEST_F(LogonWindowTest, CancelEscapeAndCloseBoxLeaveBOKFalse) {
  platform::ScriptedUiScope ui;
  ASSERT_TRUE(window_.Init(QStringLiteral("/srv/db/users.mdb")));
  // This is the right password for alice, the selected user, so bOK can stay false only because OK
  // was not used.
  QTest::keyClicks(window_.Password, QStringLiteral("apple"));
  const std::function<void()> ways[] = {
      [&] { QTest::mouseClick(window_.CancelButton, Qt::LeftButton); },
      [&] { QTest::keyClick(&window_, Qt::Key_Escape); },
      [&] { window_.close(); },
  };
  // Each way out hides the window, so it is shown again, and seen to be visible, before the next
  // one is tried.
  for (const auto& leave : ways) {
    window_.show();
    ASSERT_TRUE(window_.isVisible());
    leave();
    EXPECT_FALSE(window_.isVisible());
    EXPECT_FALSE(window_.bOK());
  }
}

// Forty characters are typed and thirty kept, so a longer password could not be entered here. No
// Init is needed, as the limit and the mask do not depend on the user list.
TEST_F(LogonWindowTest, PasswordIsMaskedAndLimitedToThirtyCharacters) {
  platform::ScriptedUiScope ui;
  window_.show();
  EXPECT_EQ(window_.focusWidget(), window_.Password);
  QTest::keyClicks(window_.Password, QString(40, QLatin1Char('x')));
  EXPECT_EQ(window_.Password->text().size(), 30);
  EXPECT_EQ(window_.Password->echoMode(), QLineEdit::Password);
  EXPECT_EQ(window_.Password->displayText(), QString(30, QLatin1Char('*')));
}

// The sizes are pixels; at 96 dpi one pixel is 15 twips, so the left margin of 8 equals 120 twips.
// The Cancel button ends at 264 + 65 = 329, level with the password box and the user list at 8 +
// 321 = 329.
TEST_F(LogonWindowTest, LayoutFollowsTheDesignInTwips) {
  EXPECT_EQ(window_.windowTitle(), QStringLiteral("Log On"));
  EXPECT_EQ(window_.size(), QSize(339, 137));
  EXPECT_EQ(window_.Password->geometry(), QRect(8, 72, 321, 21));
  EXPECT_EQ(window_.OKButton->geometry(), QRect(192, 104, 65, 25));
  EXPECT_EQ(window_.CancelButton->geometry(), QRect(264, 104, 65, 25));
  EXPECT_EQ(window_.CmdHelp->geometry(), QRect(8, 104, 25, 25));
  EXPECT_EQ(window_.UserList->geometry(), QRect(8, 24, 321, 21));
  EXPECT_EQ(window_.Label1->geometry(), QRect(8, 56, 89, 17));
  EXPECT_EQ(window_.UserLabel->geometry(), QRect(8, 8, 153, 17));
  EXPECT_EQ(window_.Label1->text(), QStringLiteral("&Password:"));
  EXPECT_EQ(window_.UserLabel->text(), QStringLiteral("&User Name:"));
  EXPECT_TRUE(window_.OKButton->isDefault());
  EXPECT_FALSE(window_.UserList->isEditable());
  EXPECT_FALSE(window_.windowIcon().isNull());
  // Tab order: Password, OK, Cancel, help, user list.
  QWidget* expected[] = {window_.OKButton, window_.CancelButton, window_.CmdHelp, window_.UserList};
  // The walk starts at Password and takes at least one step per expected widget, then passes over
  // those with no focus policy, such as labels, which are in the chain but are no tab stops.
  QWidget* current = window_.Password;
  for (QWidget* next : expected) {
    current = current->nextInFocusChain();
    while (current->focusPolicy() == Qt::NoFocus) current = current->nextInFocusChain();
    EXPECT_EQ(current, next);
  }
}

TEST_F(LogonWindowTest, ComponentThatCannotBeCreatedIsReportedNotSwallowed) {
  platform::ScriptedUiScope ui;
  ASSERT_TRUE(window_.Init(QStringLiteral("/srv/db/users.mdb")));
  window_.show();
  // Installing a null maker removes the class, so the window's attempt to create the component
  // fails.
  logon::PasswordComponentFactory::install(logon::kPasswordComponentClassId, nullptr);
  // The end of the message is not fixed here, so any box is answered and its text is examined
  // afterwards.
  ui->answerNextBox(platform::kOK);
  typeAndPressOK(QStringLiteral("apple"));
  // The factory's table is shared by the whole process. The component is put back before the
  // assertions, because a failing ASSERT leaves the test at once and later tests would then find
  // no component.
  logon::PasswordComponentFactory::install(logon::kPasswordComponentClassId, [] {
    return std::make_unique<logon::Pbkdf2PasswordComponent>();
  });
  ASSERT_EQ(ui->boxes().size(), 1);
  EXPECT_TRUE(ui->boxes()[0].text.startsWith(QStringLiteral("The password cannot be checked: ")));
  EXPECT_FALSE(ui->boxes()[0].text.contains(QStringLiteral("apple"))) << "the typed password is never shown";
  EXPECT_FALSE(window_.bOK());
}

// The description the query layer gives for `path` (the window shows it).
QString failureDescription(const QString& path) {
  // Either open may throw: a missing file fails in db.open, a missing [User] table in rows.open.
  // Taking the text from here spares the tests a copy of the wording.
  try {
    jet::Connection db;
    db.open("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + path.toStdString());
    jet::RecordSet rows;
    rows.open("SELECT * FROM [User] WHERE ActiveStatus=0", db);
  } catch (const mervane::Failure& failure) {
    return QString::fromStdString(failure.description());
  }
  // Nothing failed. Callers assert that the result is not empty, so a file that unexpectedly opens
  // stops the test.
  return {};
}

TEST(LogonWindowOnFiles, MissingDatabaseShowsTheProvidersDescription) {
  const QString missing = QStringLiteral("/no/such/folder/users.mdb");
  const QString description = failureDescription(missing);
  ASSERT_FALSE(description.isEmpty());
  platform::ScriptedUiScope ui;
  ui->expectBox(box(QStringLiteral("Error Populating UserList: ") + description, QStringLiteral("Ostrevel")),
                platform::kOK);
  // No source opener is set on this window, unlike in the fixture, so Init goes to the real file
  // path.
  frmLogon window;
  EXPECT_FALSE(window.Init(missing));
  EXPECT_FALSE(window.bOK());
}

// An empty path is not treated as a cancelled choice: it gives the same kind of message as a
// missing file. Only the start of the text is checked.
TEST(LogonWindowOnFiles, EmptyPathFailsToOpenLikeAnyOther) {
  platform::ScriptedUiScope ui;
  ui->answerNextBox(platform::kOK);
  frmLogon window;
  EXPECT_FALSE(window.Init(QString()));
  ASSERT_EQ(ui->boxes().size(), 1);
  EXPECT_TRUE(ui->boxes()[0].text.startsWith(QStringLiteral("Error Populating UserList: ")));
}

// Here the file itself can be opened and the failure comes from the missing table, so the list
// must stay empty although a database was found.
TEST(LogonWindowOnFiles, DatabaseWithoutUserTableShowsWhatIsMissing) {
  const char* database = "jet4/indexTestV2000.mdb";
  if (!corpus::exists(database)) GTEST_SKIP() << "corpus absent: " << MERVANE_CORPUS_DIR;
  const QString description = failureDescription(corpus::path(database));
  ASSERT_FALSE(description.isEmpty());
  platform::ScriptedUiScope ui;
  ui->expectBox(box(QStringLiteral("Error Populating UserList: ") + description, QStringLiteral("Ostrevel")),
                platform::kOK);
  frmLogon window;
  EXPECT_FALSE(window.Init(corpus::path(database)));
  EXPECT_EQ(window.UserList->count(), 0);
}

}  // namespace
