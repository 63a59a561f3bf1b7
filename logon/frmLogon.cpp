/*
 * Asks for a user and a password and records whether they match. Init must run before the window
 * is shown: it stores the database path, clears the result and fills the list, keeping each user's
 * number as item data. OK takes that number, reads the stored password over a fresh connection and
 * hands it with the typed text to the password component. A match sets blnOK and closes the
 * window, while a mismatch or a failure shows a message and leaves it open. Every connection gets
 * its tables through openSource_, so a replacement opener has to be set before Init.
 */
#include "logon/frmLogon.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>

#include "core/failure.h"
#include "logon/logon_pictures.h"
#include "logon/password_component.h"
#include "platform/ui.h"

namespace {

constexpr int kTwipsPerPixel = 15;
constexpr int kMaxPasswordLength = 30;
// Only users whose ActiveStatus is 0 reach the list, and so only they can be picked at log-on.
const QString kUserListQuery = QStringLiteral("SELECT * FROM [User] WHERE ActiveStatus=0");
const QString kPasswordQuery = QStringLiteral("SELECT * FROM [User] WHERE UserID = ");

// Integer division drops any remainder. The measures used below are all multiples of 15, so none
// is lost: 4815 twips give 321 pixels.
QRect twips(int left, int top, int width, int height) {
  return {left / kTwipsPerPixel, top / kTwipsPerPixel, width / kTwipsPerPixel,
          height / kTwipsPerPixel};
}

void showError(const QString& text, const QString& title) {
  platform::MessageBox box;
  box.text = text;
  box.title = title;
  box.buttons = platform::Buttons::OK;
  box.icon = platform::Icon::Error;
  platform::ui().messageBox(box);
}

QString describe(const std::exception& failure) { return QString::fromStdString(failure.what()); }

}  // namespace

// No database is touched here; the opener is only stored, and runs when a connection is opened.
// createControls must precede placeControls, which uses the pointers it sets.
frmLogon::frmLogon(QWidget* owner)
    : QDialog(owner), openSource_([](const std::string& path) { return mervane::jet::open_jet_file(path); }) {
  setWindowTitle(QStringLiteral("Log On"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
  setSizeGripEnabled(true);
  setWindowIcon(QIcon(logon::tableAndWrenchIcon()));
  createControls();
  placeControls();
}

void frmLogon::createControls() {
  Password = new QLineEdit(this);
  Password->setEchoMode(QLineEdit::Password);
  // The style sets which character masks the text, and it applies only because the echo mode above
  // is Password.
  Password->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));  // "*"
  Password->setMaxLength(kMaxPasswordLength);
  OKButton = new QPushButton(QStringLiteral("OK"), this);
  OKButton->setDefault(true);
  CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
  CmdHelp = new QPushButton(this);
  CmdHelp->setIcon(QIcon(logon::yellowQuestionMark()));
  // Without this, Enter pressed while the help button has the focus would press that button
  // instead of the default OK.
  CmdHelp->setAutoDefault(false);
  UserList = new QComboBox(this);
  UserList->setEditable(false);
  Label1 = new QLabel(QStringLiteral("&Password:"), this);
  // The buddy makes the label's mnemonic work: Alt+P moves the focus to the password box, and
  // Alt+U below to the user list.
  Label1->setBuddy(Password);
  UserLabel = new QLabel(QStringLiteral("&User Name:"), this);
  UserLabel->setBuddy(UserList);

  // Each call places its second control after its first, so the calls must follow the chain from
  // Password to UserList.
  setTabOrder(Password, OKButton);
  setTabOrder(OKButton, CancelButton);
  setTabOrder(CancelButton, CmdHelp);
  setTabOrder(CmdHelp, UserList);

  connect(OKButton, &QPushButton::clicked, this, &frmLogon::OKButton_Click);
  connect(CancelButton, &QPushButton::clicked, this, &frmLogon::CancelButton_Click);
  // CmdHelp has no handler: pressing it does nothing.
}

void frmLogon::placeControls() {
  resize(5085 / kTwipsPerPixel, 2055 / kTwipsPerPixel);
  Password->setGeometry(twips(120, 1080, 4815, 315));
  OKButton->setGeometry(twips(2880, 1560, 975, 375));
  CancelButton->setGeometry(twips(3960, 1560, 975, 375));
  CmdHelp->setGeometry(twips(120, 1560, 375, 375));
  UserList->setGeometry(twips(120, 360, 4815, 315));
  Label1->setGeometry(twips(120, 840, 1335, 255));
  UserLabel->setGeometry(twips(120, 120, 2295, 255));
}

// The path must be stored before LoadUserList, which builds its connection string from it.
// Clearing blnOK keeps an earlier log-on from counting when the window is used again.
bool frmLogon::Init(const QVariant& strAccessPath) {
  strUserDBPath = strAccessPath.toString();
  blnOK = false;
  return LoadUserList();
}

std::string frmLogon::connectionString() const {
  return "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + strUserDBPath.toStdString();
}

// The opener gets the data source parsed back out of the connection string, so the string and the
// tables name the same database. Failures pass to the caller, which reports them.
void frmLogon::openConnection(mervane::jet::Connection& connection) const {
  const std::string text = connectionString();
  connection.open(text, openSource_(mervane::jet::parse_connection_string(text).data_source));
}

bool frmLogon::LoadUserList() {
  try {
    // Clearing first keeps a second Init from adding to the users of an earlier database.
    UserList->clear();
    mervane::jet::Connection connection;
    openConnection(connection);
    mervane::jet::RecordSet users;
    users.open(kUserListQuery.toStdString(), connection);
    while (!users.eof()) {
      const QString name = QString::fromStdString(mervane::jet::value_as_text(users.field("UserName")));
      // The number travels with the name as item data; OKButton_Click looks the user up by it, so
      // two users with the same name stay distinct.
      UserList->addItem(name, mervane::jet::value_as_int32(users.field("UserID")));
      users.move_next();
    }
    users.close();
    connection.close();
    if (UserList->count() > 0) UserList->setCurrentIndex(0);
    // An empty list answers false with no message; only an exception shows one.
    return UserList->count() > 0;
  } catch (const std::exception& failure) {
    showError(QStringLiteral("Error Populating UserList: ") + describe(failure),
              QStringLiteral("Ostrevel"));
    return false;
  }
}

// Reads the first matching row. With no row the result is a null string, which the PBKDF2
// component refuses because it does not have four parts. Exceptions are left to OKButton_Click.
QString frmLogon::GetUserPassword(std::int32_t lngUserID) {
  mervane::jet::Connection connection;
  openConnection(connection);
  mervane::jet::RecordSet row;
  // The number is the window's own item data: no typed text enters the query.
  row.open((kPasswordQuery + QString::number(lngUserID)).toStdString(), connection);
  QString stored;
  if (!row.eof()) stored = QString::fromStdString(mervane::jet::value_as_text(row.field("Password")));
  row.close();
  connection.close();
  return stored;
}

// A component is created for each check and destroyed on return. If none can be created, create
// throws and OKButton_Click reports it.
bool frmLogon::PasswordMatches(const QString& strStored, const QString& strTyped) {
  const std::unique_ptr<logon::PasswordComponent> component =
      logon::PasswordComponentFactory::create(logon::kPasswordComponentClassId);
  return component->verify(strStored, strTyped);
}

void frmLogon::OKButton_Click() {
  // Stays false when no user is selected, so that case ends in the same "Invalid Password" message
  // as a wrong password.
  bool matches = false;
  try {
    // With no user listed there is no password to check against.
    if (UserList->currentIndex() >= 0) {
      const std::int32_t userId = UserList->currentData().toInt();
      matches = PasswordMatches(GetUserPassword(userId), Password->text());
    }
  } catch (const std::exception& failure) {
    // The stored password could not be read, or no component could check it.
    showError(QStringLiteral("The password cannot be checked: ") + describe(failure),
              QStringLiteral("Repair/Compact"));
    Password->setFocus();
    return;
  }
  if (matches) {
    // Set before the window closes, so the caller finds bOK true once exec returns.
    blnOK = true;
    done(QDialog::Accepted);  // hides the window
    return;
  }
  showError(QStringLiteral("Invalid Password"), QStringLiteral("Repair/Compact"));
  Password->setFocus();
}

// The qualified call is needed: a plain reject() would run the override below, which calls this
// method again without end. blnOK keeps the false that Init gave it.
void frmLogon::CancelButton_Click() { QDialog::reject(); }

void frmLogon::reject() { CancelButton_Click(); }

void frmLogon::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (parentWidget()) {
    // window() finds the top-level window even when the parent is a control inside it. A 339 x 137
    // dialog has its centre at (169, 68), so an owner centred at (800, 450) puts it at (631, 382).
    const QRect owner = parentWidget()->window()->frameGeometry();
    move(owner.center() - rect().center());
  }
  Password->setFocus();
}
