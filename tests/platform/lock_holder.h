#pragma once
// LockHolder: a second real process that holds a file open, with a lock of
// the given kind or none, until the holder object goes away. The child only makes system calls between fork
// and _exit, so forking a test process that runs Qt threads is safe.

#include <QFile>
#include <QString>
#include <fcntl.h>
#include <grp.h>
#include <stdexcept>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {

// None: the file is only held open, read-only, as another application that
// has a database open does.
enum class LockKind { None, OpenFileDescription, Posix, Flock };

// Who holds the file and how: by default this process's user, read-only
// when there is no lock; `asUser` (needs root) makes the holder a process
// of another user, `readWrite` opens the file for writing too.
struct HolderOptions {
  bool asUser = false;
  uid_t uid = 0;
  gid_t gid = 0;
  bool readWrite = false;
};

class LockHolder {
 public:
  LockHolder(const QString& path, LockKind kind, HolderOptions options = {}) {
    const QByteArray native = QFile::encodeName(path);
    int ready[2], release[2];
    if (::pipe(ready) != 0 || ::pipe(release) != 0) throw std::runtime_error("pipe failed");
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(release[1]);
      const bool becameUser =
          !options.asUser || (::setgroups(0, nullptr) == 0 && ::setgid(options.gid) == 0 && ::setuid(options.uid) == 0);
      const int fd = becameUser ? ::open(native.constData(),
                                         kind == LockKind::None && !options.readWrite ? O_RDONLY : O_RDWR)
                                : -1;
      char status = fd >= 0 && takeLock(fd, kind) ? 'L' : 'E';
      (void)!::write(ready[1], &status, 1);
      char ignored;
      (void)!::read(release[0], &ignored, 1);  // returns when the parent lets go
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    releaseFd_ = release[1];
    char status = 'E';
    const bool got = ::read(ready[0], &status, 1) == 1;
    ::close(ready[0]);
    if (!got || status != 'L') {
      stop();
      throw std::runtime_error("the second process could not open or lock " + native.toStdString());
    }
  }
  ~LockHolder() { stop(); }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

 private:
  static bool takeLock(int fd, LockKind kind) {
    if (kind == LockKind::None) return true;
    if (kind == LockKind::Flock) return ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 1;  // one byte is enough to count as held
    return ::fcntl(fd, kind == LockKind::Posix ? F_SETLK : F_OFD_SETLK, &lock) == 0;
  }
  void stop() {
    if (releaseFd_ >= 0) ::close(releaseFd_);
    releaseFd_ = -1;
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  pid_t pid_ = -1;
  int releaseFd_ = -1;
};

}  // namespace testing_support
