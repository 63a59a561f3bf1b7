// The single-instance guard with two real processes, and in one process.
#include "platform/single_instance.h"
#include "platform/windows.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using platform::SingleInstanceGuard;

// Runs each test in a private runtime folder, so locks and sockets stay apart from those of the
// user's session. Helper processes started by startHelper inherit that folder and receive the same
// key, which is what makes them compete with the guard in the test.
class SingleInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runtime_.isValid());
    // qgetenv returns a null array for an unset variable and an empty one for a variable set to
    // nothing. TearDown needs the difference to put back the exact state.
    saved_ = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime_.path()));
    // The process id keeps test runs going on at the same time from sharing a key.
    key_ = QStringLiteral("guard-test-%1").arg(::getpid());
  }
  void TearDown() override {
    if (saved_.isNull()) qunsetenv("XDG_RUNTIME_DIR");
    else qputenv("XDG_RUNTIME_DIR", saved_);
  }
  void startHelper(QProcess& process) {
    // Copies the environment as it is now, including the runtime folder set in SetUp. The
    // offscreen platform lets the helper open windows without a display.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(MERVANE_INSTANCE_HELPER), {key_});
    ASSERT_TRUE(process.waitForStarted(10000));
  }

  QTemporaryDir runtime_;
  QByteArray saved_;
  QString key_;
};

TEST_F(SingleInstanceTest, ALaterCopyEndsAndTheFirstRestoresItsWindow) {
  QProcess first;
  startHelper(first);
  // The later copy may start only after this line has arrived; otherwise the two would race for
  // the lock and either could be first.
  ASSERT_TRUE(first.waitForReadyRead(20000));
  ASSERT_EQ(first.readLine().trimmed(), QByteArray("first"));

  QProcess later;
  startHelper(later);
  ASSERT_TRUE(later.waitForFinished(20000));
  EXPECT_EQ(later.exitCode(), 3);
  EXPECT_EQ(later.readAllStandardOutput().trimmed(), QByteArray("asked 1"));

  ASSERT_TRUE(first.waitForFinished(20000));
  EXPECT_EQ(first.exitCode(), 0);
  // The word "first" was already consumed by readLine, so this is what the helper printed after
  // being asked.
  EXPECT_EQ(first.readAllStandardOutput().trimmed(), QByteArray("raised normal"));
}

TEST_F(SingleInstanceTest, AStaleLockFileDoesNotBlockAStart) {
  // A crashed copy leaves its lock file (and socket file) behind, unlocked.
  {
    // Used just to learn the socket path; it is destroyed with this scope, before the helper
    // starts.
    SingleInstanceGuard probe(key_);
    QFile stale(probe.serverName());
    stale.open(QIODevice::WriteOnly);
  }
  QProcess killed;
  startHelper(killed);
  ASSERT_TRUE(killed.waitForReadyRead(20000));
  // Ends the process without any cleanup of its own. The system drops its lock, but the file
  // stays, as the exists check below confirms.
  killed.kill();
  killed.waitForFinished(10000);

  SingleInstanceGuard guard(key_);
  EXPECT_TRUE(QFile::exists(guard.lockFilePath()));
  EXPECT_FALSE(guard.earlierCopyRuns());
}

TEST_F(SingleInstanceTest, TheLockIsPerKeyAndReleasedWithTheGuard) {
  // Held by pointer so that the lock can be released in the middle of the test.
  auto first = std::make_unique<SingleInstanceGuard>(key_);
  EXPECT_FALSE(first->earlierCopyRuns());
  EXPECT_TRUE(first->lockFilePath().startsWith(runtime_.path()));
  EXPECT_TRUE(first->lockFilePath().contains(QString::number(::getuid())));
  EXPECT_FALSE(SingleInstanceGuard(key_ + QStringLiteral("-other")).earlierCopyRuns());
  {
    SingleInstanceGuard second(key_);
    // The lock also holds between two guards in one process, not just between processes.
    EXPECT_TRUE(second.earlierCopyRuns());
  }
  first.reset();
  EXPECT_FALSE(SingleInstanceGuard(key_).earlierCopyRuns());
}

TEST_F(SingleInstanceTest, AMaximisedWindowKeepsItsStateWhenBroughtForward) {
  SingleInstanceGuard first(key_);
  QWidget window;
  window.showMaximized();
  first.setMainWindow(&window);
  // Attached before the helper starts, so the signal cannot be missed.
  QSignalSpy requested(&first, &SingleInstanceGuard::showRequested);

  // The request comes from a real second process.
  QProcess later;
  startHelper(later);
  // Waiting on the spy runs the event loop, which this process needs to receive the request.
  // Waiting for the helper to finish first would block that loop.
  EXPECT_TRUE(requested.wait(20000));
  ASSERT_TRUE(later.waitForFinished(20000));
  EXPECT_EQ(later.exitCode(), 3);
  EXPECT_EQ(platform::showState(&window), platform::ShowState::Maximized);
  EXPECT_TRUE(window.isVisible());
}

TEST_F(SingleInstanceTest, WithoutAFirstCopyNobodyIsAsked) {
  SingleInstanceGuard only(key_);
  EXPECT_FALSE(only.earlierCopyRuns());
  EXPECT_FALSE(only.askEarlierCopyToShowItself(100));
}

}  // namespace
