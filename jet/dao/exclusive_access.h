#pragma once
// What an exclusive open needs beyond its own lock: whether another process
// holds the same file open (seen in /proc/<pid>/fd where readable, matched
// by device and inode), and whether another process holds the database's
// lock file (same folder, same stem, ".ldb") locked. POSIX/Linux only.
#include <string>
#include <sys/types.h>

namespace mervane::jet {

// The pid of another process that has the file (device, inode) open, or 0.
pid_t find_other_process_holding(dev_t device, ino_t inode);
// The lock file Jet keeps beside a database: "shop.mdb" -> "shop.ldb".
std::string lock_file_path(const std::string& database_path);
// True when the lock file exists and some other open file description holds
// a lock on any part of it. Never creates the lock file.
bool lock_file_is_locked(const std::string& lock_path);

}  // namespace mervane::jet
