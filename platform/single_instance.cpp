// The single-instance guard: a per-user lock file decides which copy came
// first; the first copy answers a later copy's request on a local socket.
#include "platform/single_instance.h"

#include "platform/files.h"
#include "platform/instance_lock.h"
#include "platform/windows.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QWidget>

namespace platform {
namespace {

const QByteArray kShowRequest = "show\n";
const QByteArray kShowDone = "done\n";

}  // namespace

SingleInstanceGuard::SingleInstanceGuard(const QString& programKey, QObject* parent)
    : QObject(parent) {
  const QString base = detail::instanceBaseName(programKey);
  lockPath_ = base + QStringLiteral(".lock");
  serverName_ = base + QStringLiteral(".sock");
  takeLock();
  if (holdsLock_) listen();
}

SingleInstanceGuard::~SingleInstanceGuard() {
  if (server_) server_->close();
  detail::releaseInstanceLock(lockHandle_);
}

SingleInstanceGuard& SingleInstanceGuard::forThisProgram() {
  // Lives to the end of the process, like the lock it holds.
  static auto* guard = new SingleInstanceGuard(QStringLiteral("mervane"));
  return *guard;
}

void SingleInstanceGuard::takeLock() { holdsLock_ = detail::takeInstanceLock(lockPath_, lockHandle_); }

void SingleInstanceGuard::listen() {
  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  // This copy holds the lock, so a socket file left over is a crashed copy's.
  QLocalServer::removeServer(serverName_);
  if (!server_->listen(serverName_)) return;  // requests just go unanswered
  connect(server_, &QLocalServer::newConnection, this, &SingleInstanceGuard::onNewConnection);
}

void SingleInstanceGuard::onNewConnection() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
      if (!socket->canReadLine()) return;
      const QByteArray request = socket->readLine();
      if (request == kShowRequest) {
        showMainWindow();
        socket->write(kShowDone);
        socket->flush();
        emit showRequested();
      }
      socket->disconnectFromServer();
    });
  }
}

void SingleInstanceGuard::showMainWindow() {
  QWidget* window = mainWindow_;
  if (!window) return;
  // A minimised window comes back to its normal place; a maximised or normal
  // one keeps its state and is only brought forward.
  if (showState(window) == ShowState::Minimized) setShowState(window, ShowState::Normal);
  bringToFront(window);
}

void SingleInstanceGuard::setMainWindow(QWidget* window) { mainWindow_ = window; }

bool SingleInstanceGuard::askEarlierCopyToShowItself(int timeoutMs) {
  if (holdsLock_) return false;
  QLocalSocket socket;
  socket.connectToServer(serverName_);
  if (!socket.waitForConnected(timeoutMs)) return false;
  socket.write(kShowRequest);
  if (!socket.waitForBytesWritten(timeoutMs)) return false;
  while (!socket.canReadLine()) {
    if (!socket.waitForReadyRead(timeoutMs)) return false;
  }
  return socket.readLine() == kShowDone;
}

}  // namespace platform
