#pragma once
// The engine objects callers know from DAO: DBEngine makes workspaces, a
// Workspace opens databases, Close releases them. OpenDatabase with
// exclusive=true opens the file for reading and writing, takes an
// open-file-description write lock over the whole file (held until Close),
// and refuses when another process, of any user, holds the file open or
// holds its lock file (stem + ".ldb", same folder) locked, or when the
// system lets it make sure of neither (another owner's file, other users'
// programs hidden). A refusal changes nothing on disk. Failures carry the
// Jet engine's numbers (core/failure.h).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "jet/compact/compact_database.h"
#include "jet/format/format.h"
#include "jet/os/file.h"

namespace mervane::jet {

class Database {
 public:
  Database(const std::string& path, bool exclusive, bool read_only);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  const std::string& path() const { return path_; }
  bool exclusive() const { return exclusive_; }
  bool read_only() const { return read_only_; }
  bool is_open() const { return file_ != nullptr; }
  JetVersion version() const { return version_; }
  // Releases the lock and the file. Closing twice is harmless.
  void Close();

 private:
  std::string path_;
  bool exclusive_;
  bool read_only_;
  std::unique_ptr<os::File> file_;
  JetVersion version_ = JetVersion::Jet4;
};

class Workspace {
 public:
  Workspace(std::string name, std::string user);
  const std::string& name() const { return name_; }
  const std::string& user() const { return user_; }
  bool is_open() const { return open_; }
  // Opens a database in this workspace. Throws Failure: 3024 not found,
  // 3051 cannot be opened (permissions, read-only file for a writer),
  // 3343 not a Jet 3/4 database, 3356 locked exclusively by another
  // process, 3045 held open by another process or its lock file locked,
  // 3050 no way to make sure that no other process holds it open.
  std::unique_ptr<Database> OpenDatabase(const std::string& path, bool exclusive, bool read_only);
  void Close();

 private:
  std::string name_;
  std::string user_;
  bool open_ = true;
};

class DBEngine {
 public:
  // type 2 is the Jet workspace; without a workgroup file the only account
  // is "admin" with an empty password (Failure 3029 otherwise).
  std::unique_ptr<Workspace> CreateWorkspace(const std::string& name, const std::string& user,
                                             const std::string& password, int type);
  // Compacts `source` into a new file `destination` (which must not exist);
  // the source is never changed. A damaged source is repaired: the report
  // lists what could not be brought through. Holds the source exclusively
  // and calls compact_database (jet/compact). `source_held`, when given, is
  // called on the calling thread once the source is held and before the
  // compaction reads it: from then until CompactDatabase returns no other
  // program may hold it, so the caller may read it meanwhile on a thread of
  // its own (the run's backup copy does). Opening it before then would make
  // the caller's own handle look like another holder's.
  CompactionReport CompactDatabase(const std::string& source, const std::string& destination,
                                   const CompactionProgress& progress = {},
                                   const std::function<void()>& source_held = {});
};

inline constexpr int kJetWorkspaceType = 2;

}  // namespace mervane::jet
