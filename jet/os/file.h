#pragma once
// The engine's operating-system layer: every call the engine makes to the
// system goes through here (files, locks, seeing other holders of a file),
// as LevelDB's Env does, so that the rest of jet/ is standard C++ and a
// Windows implementation can sit beside the POSIX one without touching
// its callers. Errors come back as std::error_code (the system's own
// number and description); callers turn them into the engine's Failure
// with the Jet error number that fits. Paths are UTF-8 on every system.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <system_error>

namespace mervane::jet::os {

// The error open_existing() reports for a path that names something other
// than a regular file (a folder, a FIFO, a device).
std::error_code not_a_regular_file();
// The error open_existing() reports when another open of the file forbids
// this one (Windows share modes; POSIX opens never refuse so).
std::error_code held_by_other();

// Identifies a file independently of its name.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// Whether any other open of a file exists, in any process of any user.
enum class OtherOpens {
  None,     // the system vouches that this handle is the file's only open
  Some,     // another open exists
  Unknown,  // the system would not say (the caller does not own the file,
            // its file system has no way to tell, or this process has the
            // file open elsewhere too, which hides whether anyone else has)
};

enum class LockOutcome {
  Taken,                   // this handle now holds the lock until it is closed
  HeldExclusivelyByOther,  // another open of the file holds a write lock
  HeldByOther,             // another open of the file holds a read lock
};

// An open file. Moves, never copies; closing happens in the destructor at
// the latest (errors there are not reported: call close() to see them).
class File {
 public:
  enum class Access { Read, ReadWrite };
  // Exclusive: no other open of the file, in any process, may exist while
  // this one is open. Windows makes it so at the open itself (share mode 0:
  // the open fails with held_by_other() while another exists, one of this
  // very process included, and later opens fail while it lasts, but one by
  // this process shares this handle instead). POSIX has no such open: there the
  // callers take lock_whole_file() and ask other_opens().
  enum class Sharing { Shared, Exclusive };

  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Opens an existing regular file. Never blocks: a FIFO, a device or a
  // folder is refused with not_a_regular_file() before anything is read.
  static File open_existing(const std::string& path, Access access, std::error_code& ec,
                            Sharing sharing = Sharing::Shared);
  // Creates `path`, which must not exist (no link is followed), with the
  // permission bits `mode` (POSIX; on Windows the folder's inherited access
  // rules apply), for writing.
  static File create_new(const std::string& path, unsigned mode, std::error_code& ec);

  bool is_open() const { return handle_ >= 0; }
  std::uint64_t size(std::error_code& ec) const;
  FileIdentity identity(std::error_code& ec) const;
  // The permission bits (POSIX rwx for owner, group, others; on Windows
  // 0444 for a read-only file, else 0666).
  unsigned permissions(std::error_code& ec) const;

  // Reads up to `length` bytes at `offset`; fewer only at the end of the
  // file. Returns the bytes read.
  std::size_t read_at(std::uint64_t offset, void* out, std::size_t length, std::error_code& ec) const;
  // Writes all `length` bytes at `offset`.
  void write_at(std::uint64_t offset, const void* data, std::size_t length, std::error_code& ec);
  // Puts what was written on disk.
  void sync(std::error_code& ec);
  // Starts putting what was written on disk without waiting (a hint).
  void start_writeback();

  // Takes a lock over the whole file, however far it grows, without
  // waiting; held until the file is closed. Exclusive: a write lock.
  LockOutcome lock_whole_file(bool exclusive, std::error_code& ec);
  // True when another open of the file (in any process) holds a lock on
  // any part of it.
  bool locked_by_other(std::error_code& ec) const;
  // Asks the system whether this handle is the file's only open, whoever
  // would hold another: on Linux through a write lease, which the kernel
  // grants only then, and only to the file's owner or a process allowed to
  // lease any file; it is let go at once. Another open in this very
  // process makes the answer Unknown. On Windows an Exclusive open is the
  // only one by its share mode (None); of a shared one the system says
  // nothing here (Unknown).
  OtherOpens other_opens() const;

  void close(std::error_code& ec);

 private:
  // A POSIX descriptor, or a Windows HANDLE; -1 when closed.
  explicit File(std::intptr_t handle) : handle_(handle) {}
  std::intptr_t handle_ = -1;
};

// What a path names, following links.
enum class PathKind { Missing, RegularFile, Directory, Other };
PathKind path_kind(const std::string& path, std::error_code& ec);
// True when something (a link included) has this name.
bool name_taken(const std::string& path);

void remove_file(const std::string& path, std::error_code& ec);
// Gives `from` the name `to`, refusing (std::errc::file_exists) when `to`
// exists rather than replacing it.
void rename_no_replace(const std::string& from, const std::string& to, std::error_code& ec);
// Puts a folder's entries (new names, removals) on disk (on Windows the
// rename itself is written through).
void sync_folder(const std::string& folder, std::error_code& ec);

// Another process that has the file open, where the system lets this
// process see it: its process id, or nullopt when none is seen. When
// `saw_everyone` is given, it tells whether the open files of every process
// could be seen (an ordinary user's cannot see other users' programs'; on
// Windows the open files of processes are not listed, and an Exclusive
// open answers instead).
std::optional<long> other_process_holding(const FileIdentity& file, bool* saw_everyone = nullptr);

}  // namespace mervane::jet::os
