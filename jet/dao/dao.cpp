// DBEngine, Workspace and Database. An exclusive open holds an
// open-file-description lock over the whole file until Close, so other
// openers (ours, or any program that honours POSIX locks) are refused, and
// it refuses to start while another process (of any user) has the file
// open or its lock file locked, or while it cannot make sure of that.
// Every refusal happens before anything is written. On Windows the
// exclusive open itself shares the file with no one (share mode 0), so the
// system refuses it while anyone else has the file open.
#include "jet/dao/dao.h"

#include <cstring>
#include <future>
#include <vector>

#include "core/failure.h"
#include "jet/compact/compact_database.h"
#include "jet/recover/deleted_rows.h"
#include "jet/dao/lock_file.h"
#include "jet/format/page_file.h"
#include "jet/format/text_compare.h"

namespace mervane::jet {
namespace {

// An exclusive open asks the system for an open no one else may share
// where it has one (Windows); a refusal there means another holder.
os::File open_database_file(const std::string& path, bool exclusive, bool read_only) {
  std::error_code ec;
  os::File file = os::File::open_existing(path, read_only ? os::File::Access::Read : os::File::Access::ReadWrite, ec,
                                          exclusive ? os::File::Sharing::Exclusive : os::File::Sharing::Shared);
  if (!ec) return file;
  if (ec == os::held_by_other() && exclusive)
    throw Failure(errnum::kJetLockedByOther,
                  "The database '" + path + "' is already in use by another program. Close it there and try again.");
  if (ec == os::held_by_other())
    throw Failure(errnum::kJetExclusiveByOther,
                  "The database '" + path + "' is opened exclusively by another user or program. Close it there and try again.");
  if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory)
    throw Failure(errnum::kJetNotFound, "Could not find the database file '" + path + "'. Check the path and the name.");
  if (ec == os::not_a_regular_file()) throw Failure(errnum::kJetCannotOpen, "'" + path + "' is not a database file.");
  throw Failure(errnum::kJetCannotOpen,
                "Could not open '" + path + "'" + (read_only ? "" : " for reading and writing") + ": " + ec.message() +
                    ". Make sure the file is not read-only and that you may write to it.");
}

DatabaseHeader check_header(const os::File& file, const std::string& path) {
  std::error_code ec;
  const std::uint64_t size = file.size(ec);
  try {
    return read_database_header(file, ec ? 0 : size, path);
  } catch (const IoFailure&) {
    throw;  // it names the file already, and must stay a fault
  } catch (const Failure& f) {
    throw Failure(f.number(), "'" + path + "': " + f.description());
  }
}

// An encrypted ACE database opens only with its password, as in the desktop
// engine: the page file asks for it (and tells a key that is only damage
// from encryption), so that a run is refused before it copies anything.
// Its own open is closed before the lock is taken and the other holders
// are counted.
void require_password_if_encrypted(const DatabaseHeader& header, const std::string& path) {
  if (!header.ace() || !header.encrypted()) return;
  try {
    const PageFile pages(path);
  } catch (const IoFailure&) {
    throw;
  } catch (const Failure& f) {
    if (f.number() == errnum::kJetBadPassword) throw;
    // Anything else is for the compaction to judge (damage), or already
    // refused by the header's check.
  }
}

// Takes the lock; tells an exclusive holder (3356) from a shared one (3045).
void take_lock(os::File& file, bool exclusive, bool read_only, const std::string& path) {
  std::error_code ec;
  const os::LockOutcome outcome = file.lock_whole_file(exclusive && !read_only, ec);
  if (outcome == os::LockOutcome::Taken) return;
  if (ec)
    throw Failure(errnum::kJetCannotOpen, "Could not lock the database '" + path + "': " + ec.message() + ".");
  if (outcome == os::LockOutcome::HeldExclusivelyByOther || !exclusive)
    throw Failure(errnum::kJetExclusiveByOther,
                  "The database '" + path + "' is opened exclusively by another user or program. Close it there and try again.");
  throw Failure(errnum::kJetLockedByOther,
                "The database '" + path + "' is already in use by another program. Close it there and try again.");
}

// A program of the desktop engine's kind holds the database's lock file
// (name.ldb) locked while it has the database open.
void require_no_lock_file_holder(const std::string& path) {
  const std::string lock_path = lock_file_path(path);
  if (lock_file_is_locked(lock_path))
    throw Failure(errnum::kJetLockedByOther, "The database '" + path + "' is in use: its lock file '" + lock_path +
                                                 "' is locked by another program. Close it there and try again.");
}

// Another program may hold the file open without any lock, and it may be
// another user's, whose open files an ordinary user cannot see. The system
// is asked first (other_opens); where it will not say, the open files of
// every process are looked through; where neither can vouch, the open is
// refused rather than risk replacing a file someone is writing.
void require_no_other_holder(const os::File& file, const std::string& path) {
  std::error_code ec;
  const os::FileIdentity identity = file.identity(ec);
  if (ec) throw Failure(errnum::kJetCannotOpen, "Could not examine '" + path + "': " + ec.message() + ".");
  const os::OtherOpens opens = file.other_opens();
  // Where the system vouches that this open is the only one, there is no
  // one to look for: the look through every process's open files costs a
  // system call per open file on the machine (tens of milliseconds on a
  // busy one, in every run), and serves only where the system will not
  // say, or to name the program that holds the file.
  if (opens == os::OtherOpens::None) return require_no_lock_file_holder(path);
  bool saw_everyone = false;
  if (const std::optional<long> holder = os::other_process_holding(identity, &saw_everyone))
    throw Failure(errnum::kJetLockedByOther, "The database '" + path + "' is open in another program (process " +
                                                 std::to_string(*holder) + "). Close it there and try again.");
  if (opens == os::OtherOpens::Some)
    throw Failure(errnum::kJetLockedByOther, "The database '" + path +
                                                 "' is open in another program, one of another user. Close it there "
                                                 "and try again.");
  if (opens == os::OtherOpens::Unknown && !saw_everyone)
    throw Failure(errnum::kJetCouldNotLock,
                  "Could not make sure that no other program has the database '" + path +
                      "' open: it is not this account's own file, so the system will not say, and other users' "
                      "programs are hidden from this account. Run the repair as the database's owner or as an "
                      "administrator.");
  require_no_lock_file_holder(path);
}

}  // namespace

Database::Database(const std::string& path, bool exclusive, bool read_only)
    : path_(path), exclusive_(exclusive), read_only_(read_only) {
  // On any refusal the file closes, which also drops the lock if it was taken.
  os::File file = open_database_file(path, exclusive, read_only);
  const DatabaseHeader header = check_header(file, path);
  version_ = header.version;
  require_password_if_encrypted(header, path);
  take_lock(file, exclusive, read_only, path);
  if (exclusive) require_no_other_holder(file, path);
  file_ = std::make_unique<os::File>(std::move(file));
}

Database::~Database() { Close(); }

void Database::Close() { file_.reset(); }

Workspace::Workspace(std::string name, std::string user) : name_(std::move(name)), user_(std::move(user)) {}

std::unique_ptr<Database> Workspace::OpenDatabase(const std::string& path, bool exclusive, bool read_only) {
  if (!open_) throw Failure(errnum::kJetObjectClosed, "The workspace is closed; create a new one to open a database.");
  return std::make_unique<Database>(path, exclusive, read_only);
}

void Workspace::Close() { open_ = false; }

std::unique_ptr<Workspace> DBEngine::CreateWorkspace(const std::string& name, const std::string& user,
                                                     const std::string& password, int type) {
  if (type != kJetWorkspaceType)
    throw Failure(errnum::kJetNotSupported, "Only Jet workspaces (type 2) are supported; workspace type " + std::to_string(type) +
                                     " is not.");
  // Without a workgroup information file the only account is the built-in
  // administrator with no password.
  if (!equal_ignoring_case(user, "admin") || !password.empty())
    throw Failure(errnum::kJetBadAccount, "Not a valid account name or password. Without a workgroup file, use the account "
                               "'admin' with an empty password.");
  return std::make_unique<Workspace>(name, user);
}

CompactionReport DBEngine::CompactDatabase(const std::string& source, const std::string& destination,
                                           const CompactionProgress& progress,
                                           const std::function<void()>& source_held) {
  // Held for the whole compaction: nobody else may change the source meanwhile.
  Workspace workspace("compact", "admin");
  std::unique_ptr<Database> hold = workspace.OpenDatabase(source, true, true);
  if (source_held) source_held();
  // The deleted rows the compaction is about to leave behind, counted on a
  // handle and a thread of their own while it runs, so that the caller can
  // warn before the source goes. A file whose catalog cannot be read
  // counts none; the count never fails the compaction.
  std::future<DeletedRows> deleted = std::async(std::launch::async, [&source] {
    try {
      const DatabaseFile db(source);
      return find_deleted_rows(db, DeletedRowSearch{false});
    } catch (const std::exception&) {
      return DeletedRows{};
    }
  });
  CompactionReport report = compact_database(source, destination, progress);
  const DeletedRows found = deleted.get();
  report.recoverable_deleted_rows = found.whole_rows();
  report.tables_with_recoverable_rows = found.tables_with_whole_rows();
  hold->Close();
  return report;
}

}  // namespace mervane::jet
