// DBEngine, Workspace and Database. An exclusive open holds an
// open-file-description lock over the whole file until Close, so other
// openers (ours, or any program that honours POSIX locks) are refused, and
// it refuses to start while another process has the file open or its lock
// file locked. Every refusal happens before anything is written.
#include "jet/dao/dao.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "core/failure.h"
#include "jet/compact/compact_database.h"
#include "jet/dao/exclusive_access.h"
#include "jet/format/page_file.h"

namespace mervane::jet {
namespace {

constexpr std::int32_t kNotSupported = 3251;
constexpr std::int32_t kBadAccount = 3029;
constexpr std::int32_t kObjectClosed = 3420;

int open_database_file(const std::string& path, bool read_only) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR)
      throw Failure(errnum::kJetNotFound, "Could not find the database file '" + path + "'. Check the path and the name.");
    throw Failure(errnum::kJetCannotOpen, "Could not open '" + path + "': " + std::strerror(errno) + ".");
  }
  if (!S_ISREG(st.st_mode)) throw Failure(errnum::kJetCannotOpen, "'" + path + "' is not a database file.");
  const int fd = ::open(path.c_str(), (read_only ? O_RDONLY : O_RDWR) | O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    throw Failure(errnum::kJetCannotOpen,
                  "Could not open '" + path + "'" + (read_only ? "" : " for reading and writing") + ": " +
                      std::strerror(err) + ". Make sure the file is not read-only and that you may write to it.");
  }
  return fd;
}

JetVersion check_header(int fd, const std::string& path) {
  std::vector<std::uint8_t> first(kJet3PageSize);
  std::size_t done = 0;
  while (done < first.size()) {
    const ssize_t got = ::pread(fd, first.data() + done, first.size() - done, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  try {
    return decode_header(first.data(), done).version;
  } catch (const Failure& f) {
    throw Failure(f.number(), "'" + path + "': " + f.description());
  }
}

// Takes the lock; tells an exclusive holder (3356) from a shared one (3045).
void take_lock(int fd, bool exclusive, bool read_only, const std::string& path) {
  struct flock lock {};
  lock.l_type = static_cast<short>(exclusive && !read_only ? F_WRLCK : F_RDLCK);
  lock.l_whence = SEEK_SET;
  if (::fcntl(fd, F_OFD_SETLK, &lock) == 0) return;
  struct flock probe {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  const bool held_exclusively = ::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type == F_WRLCK;
  if (held_exclusively || !exclusive)
    throw Failure(errnum::kJetExclusiveByOther,
                  "The database '" + path + "' is opened exclusively by another user or program. Close it there and try again.");
  throw Failure(errnum::kJetLockedByOther,
                "The database '" + path + "' is already in use by another program. Close it there and try again.");
}

void require_no_other_holder(int fd, const std::string& path) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw Failure(errnum::kJetCannotOpen, "Could not examine '" + path + "'.");
  if (const pid_t holder = find_other_process_holding(st.st_dev, st.st_ino))
    throw Failure(errnum::kJetLockedByOther, "The database '" + path + "' is open in another program (process " +
                                                 std::to_string(holder) + "). Close it there and try again.");
  const std::string lock_path = lock_file_path(path);
  if (lock_file_is_locked(lock_path))
    throw Failure(errnum::kJetLockedByOther, "The database '" + path + "' is in use: its lock file '" + lock_path +
                                                 "' is locked by another program. Close it there and try again.");
}

}  // namespace

Database::Database(const std::string& path, bool exclusive, bool read_only)
    : path_(path), exclusive_(exclusive), read_only_(read_only) {
  const int fd = open_database_file(path, read_only);
  try {
    version_ = check_header(fd, path);
    take_lock(fd, exclusive, read_only, path);
    if (exclusive) require_no_other_holder(fd, path);
  } catch (...) {
    ::close(fd);  // closing also drops the lock, if it was taken
    throw;
  }
  fd_ = fd;
}

Database::~Database() { Close(); }

void Database::Close() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

Workspace::Workspace(std::string name, std::string user) : name_(std::move(name)), user_(std::move(user)) {}

std::unique_ptr<Database> Workspace::OpenDatabase(const std::string& path, bool exclusive, bool read_only) {
  if (!open_) throw Failure(kObjectClosed, "The workspace is closed; create a new one to open a database.");
  return std::make_unique<Database>(path, exclusive, read_only);
}

void Workspace::Close() { open_ = false; }

std::unique_ptr<Workspace> DBEngine::CreateWorkspace(const std::string& name, const std::string& user,
                                                     const std::string& password, int type) {
  if (type != kJetWorkspaceType)
    throw Failure(kNotSupported, "Only Jet workspaces (type 2) are supported; workspace type " + std::to_string(type) +
                                     " is not.");
  // Without a workgroup information file the only account is the built-in
  // administrator with no password.
  if (::strcasecmp(user.c_str(), "admin") != 0 || !password.empty())
    throw Failure(kBadAccount, "Not a valid account name or password. Without a workgroup file, use the account "
                               "'admin' with an empty password.");
  return std::make_unique<Workspace>(name, user);
}

void DBEngine::CompactDatabase(const std::string& source, const std::string& destination) {
  // Held for the whole compaction: nobody else may change the source meanwhile.
  Workspace workspace("compact", "admin");
  std::unique_ptr<Database> hold = workspace.OpenDatabase(source, true, true);
  compact_database(source, destination);
  hold->Close();
}

}  // namespace mervane::jet
