// The lock file: see lock_file.h.
#include "jet/dao/lock_file.h"

#include <filesystem>

#include "jet/os/file.h"
#include "jet/os/utf8_path.h"

namespace mervane::jet {

std::string lock_file_path(const std::string& database_path) {
  std::filesystem::path p = os::path_from_utf8(database_path);
  p.replace_extension(".ldb");
  return os::utf8_from_path(p);
}

bool lock_file_is_locked(const std::string& lock_path) {
  std::error_code ec;
  const os::File lock_file = os::File::open_existing(lock_path, os::File::Access::Read, ec);
  if (ec) return false;  // no lock file: nobody announces an open
  return lock_file.locked_by_other(ec);
}

}  // namespace mervane::jet
