// What kind of file a path names, and who may write it or own a copy of it.
#include "platform/files.h"
#include "platform/posix_paths.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

using detail::native;

// Answers questions about a path from what the system reports, following symbolic links. The
// yes-or-no queries also give false when the path cannot be examined, so false does not prove the
// opposite, while fileOwnership then gives nothing. An id without an account or group entry
// appears as its number.
QString userName(uid_t uid) {
  const passwd* entry = ::getpwuid(uid);
  return entry != nullptr ? QString::fromLocal8Bit(entry->pw_name) : QString::number(uid);
}

QString groupName(gid_t gid) {
  const group* entry = ::getgrgid(gid);
  return entry != nullptr ? QString::fromLocal8Bit(entry->gr_name) : QString::number(gid);
}

bool isMemberOf(gid_t gid) {
  if (gid == ::getegid()) return true;
  // A count of zero makes getgroups tell the number of supplementary groups without storing them;
  // if either call fails the list ends up empty.
  const int count = ::getgroups(0, nullptr);
  std::vector<gid_t> groups(static_cast<std::size_t>(std::max(count, 0)));
  groups.resize(static_cast<std::size_t>(std::max(::getgroups(count, groups.data()), 0)));
  return std::find(groups.begin(), groups.end(), gid) != groups.end();
}

}  // namespace

bool isRegularFile(const QString& path) {
  struct stat st {};
  return ::stat(native(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

bool onReadOnlyMedium(const QString& path) {
  struct statvfs info {};
  return ::statvfs(native(path).constData(), &info) == 0 && (info.f_flag & ST_RDONLY) != 0;
}

QString writeAccessRefusal(const QString& path) {
  if (::access(native(path).constData(), R_OK | W_OK) == 0) return QString();
  return QString::fromLocal8Bit(std::strerror(errno));
}

std::optional<FileOwnership> fileOwnership(const QString& path) {
  struct stat st {};
  if (::stat(native(path).constData(), &st) != 0) return std::nullopt;
  FileOwnership ownership;
  ownership.user = userName(st.st_uid);
  ownership.group = groupName(st.st_gid);
  // Root can give a file to anyone, others only their own files to a group they are in: uid 1000
  // qualifies for a 1000:50 file only as a member of group 50.
  ownership.canBeGivenByThisProcess =
      ::geteuid() == 0 || (st.st_uid == ::geteuid() && isMemberOf(st.st_gid));
  return ownership;
}

}  // namespace platform
