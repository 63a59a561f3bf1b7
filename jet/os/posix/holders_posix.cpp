// Seeing other holders of a file on Linux: every process's open
// descriptors are listed under /proc/<pid>/fd, readable for the caller's
// own processes (and for all of them when it runs as root).
#include <dirent.h>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "jet/os/file.h"

namespace mervane::jet::os {
namespace {

bool all_digits(const char* name) {
  if (*name == '\0') return false;
  for (const char* c = name; *c; ++c)
    if (*c < '0' || *c > '9') return false;
  return true;
}

// Closes a directory stream on every way out.
class Directory {
 public:
  explicit Directory(const std::string& path) : dir_(::opendir(path.c_str())), error_(dir_ ? 0 : errno) {}
  ~Directory() {
    if (dir_ != nullptr) ::closedir(dir_);
  }
  Directory(const Directory&) = delete;
  Directory& operator=(const Directory&) = delete;
  const dirent* next() { return dir_ == nullptr ? nullptr : ::readdir(dir_); }
  // Why it could not be opened; 0 when it was.
  int error() const { return error_; }

 private:
  DIR* dir_;
  int error_;
};

// `unseen` is set when the process's open files may not be read.
bool process_holds(const std::string& pid, const FileIdentity& file, bool& unseen) {
  const std::string fd_dir = "/proc/" + pid + "/fd";
  Directory dir(fd_dir);  // gone, or not ours to read: seen as holding nothing
  if (dir.error() == EACCES || dir.error() == EPERM) unseen = true;
  while (const dirent* entry = dir.next()) {
    if (!all_digits(entry->d_name)) continue;
    struct stat st {};
    if (::stat((fd_dir + "/" + entry->d_name).c_str(), &st) == 0 &&
        static_cast<std::uint64_t>(st.st_dev) == file.device && static_cast<std::uint64_t>(st.st_ino) == file.inode)
      return true;
  }
  return false;
}

}  // namespace

std::optional<long> other_process_holding(const FileIdentity& file, bool* saw_everyone) {
  const long self = static_cast<long>(::getpid());
  bool unseen = false;
  Directory proc("/proc");
  if (proc.error() != 0) unseen = true;
  std::optional<long> holder;
  while (const dirent* entry = proc.next()) {
    if (!all_digits(entry->d_name)) continue;
    const long pid = std::strtol(entry->d_name, nullptr, 10);
    if (pid != self && process_holds(entry->d_name, file, unseen)) {
      holder = pid;
      break;
    }
  }
  if (saw_everyone != nullptr) *saw_everyone = !unseen;
  return holder;
}

}  // namespace mervane::jet::os
