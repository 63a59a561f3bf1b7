#pragma once
// frmLogon: the log-on window. A caller hands it a database through Init,
// shows it modally and reads bOK afterwards:
//
//   frmLogon logon(owner);
//   if (logon.Init(path)) { logon.exec(); if (logon.bOK()) ... }
//
// The user list and the stored password come from the database's [User]
// table (UserName, UserID, ActiveStatus, Password) through the query layer
// (jet/query.h), one connection per access. The typed password is checked
// by the password component created by its class identifier
// (password_component.h); it is never logged or shown.
//
// Positions and sizes follow the window's design in twips, 15 to the pixel.

#include <QDialog>
#include <QVariant>
#include <functional>
#include <memory>
#include <string>

#include "jet/query/query.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class frmLogon : public QDialog {
  Q_OBJECT

 public:
  // Opens the tables of a data source (the connection string's Data
  // Source). The default opens the Jet file.
  using SourceOpener = std::function<std::shared_ptr<mervane::jet::TableSource>(const std::string&)>;

  explicit frmLogon(QWidget* owner = nullptr);

  // Keeps the database path, clears bOK and fills the user list; true when
  // the list holds at least one user. A failure shows "Error Populating
  // UserList: " and the failure's description, and answers false.
  bool Init(const QVariant& strAccessPath);
  bool bOK() const { return blnOK; }

  // What the OK and Cancel buttons do (also run by their clicks).
  void OKButton_Click();
  void CancelButton_Click();

  // Where the window's connections read their tables; for tests that run
  // the window over rows held in memory.
  void SetSourceOpener(SourceOpener opener) { openSource_ = std::move(opener); }

  // The controls, named as in the window's design.
  QLineEdit* Password = nullptr;
  QPushButton* OKButton = nullptr;
  QPushButton* CancelButton = nullptr;
  QPushButton* CmdHelp = nullptr;
  QComboBox* UserList = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* UserLabel = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  // Escape and the close box count as Cancel.
  void reject() override;

 private:
  void createControls();
  void placeControls();
  bool LoadUserList();
  QString GetUserPassword(std::int32_t lngUserID);
  bool PasswordMatches(const QString& strStored, const QString& strTyped);
  void openConnection(mervane::jet::Connection& connection) const;
  std::string connectionString() const;

  QString strUserDBPath;
  bool blnOK = false;
  SourceOpener openSource_;
};
