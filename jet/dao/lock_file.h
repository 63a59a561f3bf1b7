#pragma once
// The lock file Jet keeps beside a database while it is open: same folder,
// same stem, ".ldb". Another program that has the database open holds
// locks on it.
#include <string>

namespace mervane::jet {

// "shop.mdb" -> "shop.ldb".
std::string lock_file_path(const std::string& database_path);
// True when the lock file exists and another open of it holds a lock on
// any part of it. Never creates the lock file.
bool lock_file_is_locked(const std::string& lock_path);

}  // namespace mervane::jet
