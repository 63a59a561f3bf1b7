/*
 * Walks /proc to find a process other than the caller that has a given file open, and probes a
 * database's lock file for conflicting locks. The process scan passes each numeric entry to a
 * descriptor scan and stops at the first match. Nothing here takes a lock or keeps state between
 * calls.
 */
#include "jet/dao/exclusive_access.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace mervane::jet {
namespace {

bool all_digits(const char* name) {
  if (*name == '\0') return false;
  for (const char* c = name; *c; ++c)
    if (*c < '0' || *c > '9') return false;
  return true;
}

// True when one of `pid`'s open descriptors is the file (device, inode).
bool process_holds(const std::string& pid, dev_t device, ino_t inode) {
  const std::string fd_dir = "/proc/" + pid + "/fd";
  DIR* dir = ::opendir(fd_dir.c_str());
  if (dir == nullptr) return false;  // gone, or not ours to read
  bool found = false;
  while (const dirent* entry = ::readdir(dir)) {
    if (!all_digits(entry->d_name)) continue;
    struct stat st {};
    // stat follows the descriptor link to the open file, so a match survives a rename. Inode
    // numbers are unique only within one device, hence both comparisons.
    if (::stat((fd_dir + "/" + entry->d_name).c_str(), &st) == 0 && st.st_dev == device && st.st_ino == inode) {
      found = true;
      break;
    }
  }
  ::closedir(dir);
  return found;
}

}  // namespace

pid_t find_other_process_holding(dev_t device, ino_t inode) {
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return 0;
  const pid_t self = ::getpid();
  pid_t holder = 0;
  while (const dirent* entry = ::readdir(proc)) {
    if (!all_digits(entry->d_name)) continue;
    const pid_t pid = static_cast<pid_t>(std::strtol(entry->d_name, nullptr, 10));
    if (pid == self) continue;
    if (process_holds(entry->d_name, device, inode)) {
      holder = pid;
      break;
    }
  }
  ::closedir(proc);
  return holder;
}

std::string lock_file_path(const std::string& database_path) {
  std::filesystem::path p(database_path);
  // Only the last extension changes: "shop.v2.mdb" gives "shop.v2.ldb", and "shop" gives
  // "shop.ldb".
  p.replace_extension(".ldb");
  return p.string();
}

bool lock_file_is_locked(const std::string& lock_path) {
  const int fd = ::open(lock_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;  // no lock file: nobody announces an open
  // Zeroing matters: open-file-description lock commands require l_pid to be 0.
  struct flock probe {};
  // A write probe conflicts with shared and exclusive locks alike; a read probe would miss shared
  // ones.
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  probe.l_start = 0;
  probe.l_len = 0;  // the whole file, however far it grows
  const bool locked = ::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
  ::close(fd);
  return locked;
}

}  // namespace mervane::jet
