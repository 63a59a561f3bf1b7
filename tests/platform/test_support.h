#pragma once
// Shared pieces of the platform and fileutil tests: temporary folders on a
// disk file system (the build tree), extended-attribute support, small files
// and read-only mounts.

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace testing_support {

// A temporary folder under the build tree: a disk file system, where user
// extended attributes work (tmpfs may not keep them).
inline std::unique_ptr<QTemporaryDir> makeDiskTempDir() {
  QDir().mkpath(QStringLiteral(MERVANE_BINARY_DIR "/test-tmp"));
  return std::make_unique<QTemporaryDir>(QStringLiteral(MERVANE_BINARY_DIR "/test-tmp/t-XXXXXX"));
}

// A temporary folder for a test that runs a step as another user. The
// build tree may lie under a home folder only its owner may enter (0700),
// so the folder is made for the purpose in /var/tmp (or /tmp), where every
// folder up to it lets anyone pass, with mode 0711; it goes, with all it
// holds, when the pointer does. Null when no such place exists.
inline std::unique_ptr<QTemporaryDir> makeTempDirOtherUsersReach() {
  for (const char* place : {"/var/tmp", "/tmp"}) {
    const QString base = QString::fromLatin1(place);
    bool passable = true;
    for (QString folder = base; passable && !folder.isEmpty(); folder = folder.left(folder.lastIndexOf(QLatin1Char('/'))))
      passable = QFile::permissions(folder).testFlag(QFileDevice::ExeOther);
    if (!passable) continue;
    auto dir = std::make_unique<QTemporaryDir>(base + QStringLiteral("/mervane-test-XXXXXX"));
    if (!dir->isValid()) continue;
    if (::chmod(QFile::encodeName(dir->path()).constData(), 0711) == 0) return dir;
  }
  return nullptr;
}

inline void writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw std::runtime_error("cannot write test file");
  file.write(bytes);
}

inline QByteArray readFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return QByteArray("<missing>");
  return file.readAll();
}

// True when `folder` keeps user extended attributes.
inline bool supportsUserXattrs(const QString& folder) {
  const QString probe = folder + QStringLiteral("/.xattr-probe");
  writeFile(probe, "x");
  const QByteArray native = QFile::encodeName(probe);
  const bool ok = ::setxattr(native.constData(), "user.probe", "1", 1, 0) == 0;
  QFile::remove(probe);
  return ok;
}

// The file's own status, not its link target's.
inline struct stat statOf(const QString& path) {
  struct stat st {};
  ::lstat(QFile::encodeName(path).constData(), &st);
  return st;
}

// Every extended attribute of the file itself (an ACL included), by name.
inline std::map<std::string, QByteArray> extendedAttributes(const QString& path) {
  const QByteArray native = QFile::encodeName(path);
  std::map<std::string, QByteArray> attributes;
  char names[4096];
  const ssize_t length = ::llistxattr(native.constData(), names, sizeof names);
  for (ssize_t at = 0; at < length; at += static_cast<ssize_t>(std::strlen(names + at)) + 1) {
    char value[4096];
    const ssize_t size = ::lgetxattr(native.constData(), names + at, value, sizeof value);
    if (size >= 0) attributes[names + at] = QByteArray(value, static_cast<int>(size));
  }
  return attributes;
}

inline bool setAttribute(const QString& path, const char* name, const QByteArray& value) {
  return ::setxattr(QFile::encodeName(path).constData(), name, value.constData(),
                    static_cast<size_t>(value.size()), 0) == 0;
}

// An access ACL in the kernel's binary form: the owner and `colleague` may
// read and write, the group read, others nothing (mask read and write).
inline QByteArray aclGranting(uid_t colleague) {
  QByteArray acl;
  auto put = [&acl](quint32 value, int bytes) {
    for (int i = 0; i < bytes; ++i) acl.append(static_cast<char>((value >> (8 * i)) & 0xFF));
  };
  constexpr quint32 kNoId = 0xFFFFFFFF;
  put(2, 4);  // version
  const quint32 entries[][3] = {{0x01, 6, kNoId}, {0x02, 6, colleague}, {0x04, 4, kNoId},
                                {0x10, 6, kNoId}, {0x20, 0, kNoId}};
  for (const auto& entry : entries) {
    put(entry[0], 2);
    put(entry[1], 2);
    put(entry[2], 4);
  }
  return acl;
}

inline QByteArray dosAttribute(const QString& path) {
  char buffer[256];
  const ssize_t n = ::getxattr(QFile::encodeName(path).constData(), "user.DOSATTRIB", buffer, sizeof buffer);
  return n < 0 ? QByteArray() : QByteArray(buffer, static_cast<int>(n));
}

inline bool setDosAttribute(const QString& path, const QByteArray& value) {
  return ::setxattr(QFile::encodeName(path).constData(), "user.DOSATTRIB", value.constData(),
                    static_cast<size_t>(value.size()), 0) == 0;
}

// A small tmpfs mounted on a temporary folder for the life of the object;
// `mounted()` is false where mounting is not permitted (not root, or a
// container without the right).
class TmpfsMount {
 public:
  explicit TmpfsMount(const char* options) {
    if (!dir_.isValid()) return;
    mounted_ = ::mount("tmpfs", QFile::encodeName(dir_.path()).constData(), "tmpfs", 0, options) == 0;
  }
  ~TmpfsMount() {
    if (mounted_) ::umount2(QFile::encodeName(dir_.path()).constData(), MNT_DETACH);
  }
  TmpfsMount(const TmpfsMount&) = delete;
  TmpfsMount& operator=(const TmpfsMount&) = delete;
  bool mounted() const { return mounted_; }
  QString path() const { return dir_.path(); }
  // Makes the mount read-only (after the test put what it needs there).
  bool remountReadOnly() {
    return ::mount("tmpfs", QFile::encodeName(dir_.path()).constData(), "tmpfs",
                   MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  }

 private:
  QTemporaryDir dir_;
  bool mounted_ = false;
};

}  // namespace testing_support
