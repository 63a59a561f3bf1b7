// The engine's OS layer on POSIX (Linux first): descriptors opened with
// O_CLOEXEC, pread/pwrite at offsets, fsync, open-file-description locks
// (F_OFD_*) where the system has them, since a plain POSIX lock belongs to
// the process and would be dropped by any other close of the same file.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "core/fault_injection.h"
#include "jet/os/file.h"

namespace mervane::jet::os {
namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }
std::error_code error_of(int err) { return {err, std::generic_category()}; }
int fd_of(std::intptr_t handle) { return static_cast<int>(handle); }

#ifdef F_OFD_SETLK
constexpr int kSetLock = F_OFD_SETLK;
constexpr int kGetLock = F_OFD_GETLK;
#else
constexpr int kSetLock = F_SETLK;
constexpr int kGetLock = F_GETLK;
#endif

struct flock whole_file_lock(short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;  // to the end, however far the file grows
  return lock;
}

// True when another descriptor of this process refers to the same file as
// `fd` (a lease counts those too).
bool opened_elsewhere_in_this_process(int fd) {
  struct stat mine {};
  if (::fstat(fd, &mine) != 0) return true;
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return true;  // cannot tell: assume it may be
  bool found = false;
  while (const dirent* entry = ::readdir(dir)) {
    char* end = nullptr;
    const long other = std::strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0' || other == fd || other == ::dirfd(dir)) continue;
    struct stat st {};
    if (::fstat(static_cast<int>(other), &st) == 0 && st.st_dev == mine.st_dev && st.st_ino == mine.st_ino) {
      found = true;
      break;
    }
  }
  ::closedir(dir);
  return found;
}

}  // namespace

std::error_code not_a_regular_file() { return std::make_error_code(std::errc::invalid_argument); }

std::error_code held_by_other() { return std::make_error_code(std::errc::device_or_resource_busy); }

File::~File() {
  if (handle_ >= 0) ::close(fd_of(handle_));
}

File::File(File&& other) noexcept : handle_(other.handle_) { other.handle_ = -1; }

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (handle_ >= 0) ::close(fd_of(handle_));
    handle_ = other.handle_;
    other.handle_ = -1;
  }
  return *this;
}

// POSIX opens share the file whatever `sharing` asks; exclusivity comes
// from the caller's lock and other_opens().
File File::open_existing(const std::string& path, Access access, std::error_code& ec, Sharing /*sharing*/) {
  ec.clear();
  // O_NONBLOCK: opening a FIFO must not wait for a writer; the kind is
  // checked on the open descriptor, so nothing can swap the file between.
  const int flags = (access == Access::Read ? O_RDONLY : O_RDWR) | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  const int fd = ::open(path.c_str(), flags);
  if (fd < 0) {
    ec = last_error();
    return File();
  }
  File file(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    ec = last_error();
    return File();
  }
  if (!S_ISREG(st.st_mode)) {
    ec = not_a_regular_file();
    return File();
  }
  // Regular files ignore O_NONBLOCK for reads and writes; clear it anyway.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return file;
}

File File::create_new(const std::string& path, unsigned mode, std::error_code& ec) {
  ec.clear();
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(mode));
  if (fd < 0) {
    ec = last_error();
    return File();
  }
  return File(fd);
}

std::uint64_t File::size(std::error_code& ec) const {
  ec.clear();
  struct stat st {};
  if (::fstat(fd_of(handle_), &st) != 0) {
    ec = last_error();
    return 0;
  }
  return static_cast<std::uint64_t>(st.st_size);
}

FileIdentity File::identity(std::error_code& ec) const {
  ec.clear();
  struct stat st {};
  if (::fstat(fd_of(handle_), &st) != 0) {
    ec = last_error();
    return {};
  }
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

unsigned File::permissions(std::error_code& ec) const {
  ec.clear();
  struct stat st {};
  if (::fstat(fd_of(handle_), &st) != 0) {
    ec = last_error();
    return 0;
  }
  return static_cast<unsigned>(st.st_mode & 07777);
}

std::size_t File::read_at(std::uint64_t offset, void* out, std::size_t length, std::error_code& ec) const {
  ec.clear();
  auto* bytes = static_cast<unsigned char*>(out);
  std::size_t done = 0;
  std::size_t until = length;
  if (const auto fault = faults::at(faults::Call::Read)) {
    if (fault->effect == faults::Effect::Error) {
      ec = error_of(fault->error);
      return 0;
    }
    until = fault->effect == faults::Effect::EarlyEnd ? 0 : length / 2;
  }
  while (done < until) {
    const ssize_t got = ::pread(fd_of(handle_), bytes + done, length - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      ec = last_error();
      break;
    }
    if (got == 0) break;  // the end of the file
    done += static_cast<std::size_t>(got);
  }
  if (faults::counting()) {
    struct stat st {};
    if (::fstat(fd_of(handle_), &st) == 0)
      faults::read_moved(static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), done);
  }
  return done;
}

void File::write_at(std::uint64_t offset, const void* data, std::size_t length, std::error_code& ec) {
  ec.clear();
  const auto* bytes = static_cast<const unsigned char*>(data);
  std::size_t done = 0;
  if (const auto fault = faults::at(faults::Call::Write)) {
    if (fault->effect != faults::Effect::Error) write_at(offset, data, length / 2, ec);
    ec = error_of(fault->error);
    return;
  }
  while (done < length) {
    const ssize_t put = ::pwrite(fd_of(handle_), bytes + done, length - done, static_cast<off_t>(offset + done));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      ec = put < 0 ? last_error() : std::make_error_code(std::errc::no_space_on_device);
      return;
    }
    done += static_cast<std::size_t>(put);
  }
}

void File::sync(std::error_code& ec) {
  ec.clear();
  if (const auto fault = faults::at(faults::Call::Flush)) {
    ec = error_of(fault->error);
    return;
  }
  if (::fsync(fd_of(handle_)) != 0) ec = last_error();
}

void File::start_writeback() {
#ifdef __linux__
  ::sync_file_range(fd_of(handle_), 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
}

LockOutcome File::lock_whole_file(bool exclusive, std::error_code& ec) {
  ec.clear();
  struct flock lock = whole_file_lock(exclusive ? F_WRLCK : F_RDLCK);
  if (::fcntl(fd_of(handle_), kSetLock, &lock) == 0) return LockOutcome::Taken;
  if (errno != EAGAIN && errno != EACCES) {
    ec = last_error();
    return LockOutcome::HeldByOther;
  }
  struct flock probe = whole_file_lock(F_WRLCK);
  const bool writer = ::fcntl(fd_of(handle_), kGetLock, &probe) == 0 && probe.l_type == F_WRLCK;
  return writer ? LockOutcome::HeldExclusivelyByOther : LockOutcome::HeldByOther;
}

bool File::locked_by_other(std::error_code& ec) const {
  ec.clear();
  struct flock probe = whole_file_lock(F_WRLCK);
  if (::fcntl(fd_of(handle_), kGetLock, &probe) != 0) {
    ec = last_error();
    return false;
  }
  return probe.l_type != F_UNLCK;
}

OtherOpens File::other_opens() const {
#ifdef F_SETLEASE
  const int fd = fd_of(handle_);
  // Should another process open the file in the moment the lease is held,
  // the kernel signals this one: SIGIO unless told otherwise, which ends a
  // process. SIGURG is ignored by every process that does not ask for it.
  if (::fcntl(fd, F_SETSIG, SIGURG) != 0) return OtherOpens::Unknown;
  if (::fcntl(fd, F_SETLEASE, F_WRLCK) == 0) {
    ::fcntl(fd, F_SETLEASE, F_UNLCK);
    return OtherOpens::None;
  }
  // EAGAIN: another open exists, unless it may be one of this process's
  // own. EACCES: not the owner; EINVAL: leases are off or the file system
  // keeps none.
  if (errno != EAGAIN) return OtherOpens::Unknown;
  return opened_elsewhere_in_this_process(fd) ? OtherOpens::Unknown : OtherOpens::Some;
#else
  return OtherOpens::Unknown;
#endif
}

void File::close(std::error_code& ec) {
  ec.clear();
  if (handle_ < 0) return;
  const int fd = fd_of(handle_);
  handle_ = -1;
  if (::close(fd) != 0) ec = last_error();
}

PathKind path_kind(const std::string& path, std::error_code& ec) {
  ec.clear();
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return PathKind::Missing;
    ec = last_error();
    return PathKind::Missing;
  }
  if (S_ISREG(st.st_mode)) return PathKind::RegularFile;
  if (S_ISDIR(st.st_mode)) return PathKind::Directory;
  return PathKind::Other;
}

bool name_taken(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

void remove_file(const std::string& path, std::error_code& ec) {
  ec.clear();
  if (::unlink(path.c_str()) != 0) ec = last_error();
}

void rename_no_replace(const std::string& from, const std::string& to, std::error_code& ec) {
  ec.clear();
  // A hard link refuses an existing name; the temporary name then goes.
  const auto link_fault = faults::at(faults::Call::Link);
  if (link_fault) errno = link_fault->error;
  if (!link_fault && ::link(from.c_str(), to.c_str()) == 0) {
    ::unlink(from.c_str());
    return;
  }
  if (errno == EEXIST) {
    ec = last_error();
    return;
  }
  // File systems without hard links: look, then rename.
  if (name_taken(to)) {
    ec = std::make_error_code(std::errc::file_exists);
    return;
  }
  if (const auto fault = faults::at(faults::Call::Rename)) {
    ec = error_of(fault->error);
    return;
  }
  if (::rename(from.c_str(), to.c_str()) != 0) ec = last_error();
}

void sync_folder(const std::string& folder, std::error_code& ec) {
  ec.clear();
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    ec = last_error();
    return;
  }
  if (const auto fault = faults::at(faults::Call::Flush)) {
    ec = error_of(fault->error);
  } else if (::fsync(fd) != 0) {
    ec = last_error();
  }
  ::close(fd);
}

}  // namespace mervane::jet::os
