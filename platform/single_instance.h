#pragma once
// The single-instance guard: App.PrevInstance together with FindWindowA,
// SetWindowPlacement and SetForegroundWindow of another process, on POSIX.
//
// The first copy of the program takes an exclusive open-file-description lock
// on a per-user lock file ($XDG_RUNTIME_DIR, or the temporary folder, with the
// user id in the name) and listens on a QLocalServer of a per-user name. A
// later copy cannot take the lock: an earlier copy runs. It connects to the
// server and asks it to restore its main window if minimised and bring it
// forward. The lock, not the file's presence, decides: a lock file left
// behind by a copy that crashed blocks nothing, since the kernel released
// its lock with the process. The guard touches nothing else (no settings).

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>

class QLocalServer;

namespace platform {

class SingleInstanceGuard : public QObject {
  Q_OBJECT

 public:
  // `programKey` names the program (letters, digits, "-", "_"); copies of
  // programs with the same key exclude each other. Tries to take the lock at
  // once; the first copy starts listening for requests.
  explicit SingleInstanceGuard(const QString& programKey, QObject* parent = nullptr);
  ~SingleInstanceGuard() override;

  // The guard of this program (key "mervane"), made at its first use.
  static SingleInstanceGuard& forThisProgram();

  // True when an earlier copy holds the lock (App.PrevInstance).
  bool earlierCopyRuns() const { return !holdsLock_; }

  // In a later copy: asks the earlier copy to restore its main window if
  // minimised and bring it forward; waits at most `timeoutMs` for the earlier
  // copy to take the request. True when the request was delivered.
  bool askEarlierCopyToShowItself(int timeoutMs = 2000);

  // In the first copy: the window that a later copy's request brings forward.
  void setMainWindow(QWidget* window);
  QWidget* mainWindow() const { return mainWindow_; }

  // Paths of the lock file and of the local socket, for diagnostics and tests.
  QString lockFilePath() const { return lockPath_; }
  QString serverName() const { return serverName_; }

 signals:
  // Emitted in the first copy after it brought its main window forward (or
  // found none registered) on a later copy's request.
  void showRequested();

 private:
  void takeLock();
  void listen();
  void onNewConnection();
  void showMainWindow();

  QString lockPath_;
  QString serverName_;
  std::intptr_t lockHandle_ = -1;
  bool holdsLock_ = false;
  QLocalServer* server_ = nullptr;
  QPointer<QWidget> mainWindow_;
};

}  // namespace platform
