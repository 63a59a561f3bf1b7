/*
 * Keeps a process-wide, mutex-guarded list of the handles opened exclusively, with each file's
 * identity and whether the handle can write. File adds a handle once its open succeeds and removes
 * it just before closing it. A shared open refused by the share mode looks here for a duplicate.
 */
#include "jet/os/windows/exclusive_opens.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace mervane::jet::os {
namespace {

struct ExclusiveOpen {
  HANDLE handle;
  FileIdentity identity;
  bool writable;
};

struct Registry {
  std::mutex mutex;
  std::vector<ExclusiveOpen> opens;
};

Registry& registry() {
  static Registry instance;
  return instance;
}

}  // namespace

void remember_exclusive_open(HANDLE handle, const FileIdentity& identity, bool writable) {
  Registry& r = registry();
  const std::lock_guard<std::mutex> guard(r.mutex);
  r.opens.push_back({handle, identity, writable});
}

void forget_exclusive_open(HANDLE handle) {
  Registry& r = registry();
  const std::lock_guard<std::mutex> guard(r.mutex);
  std::erase_if(r.opens, [handle](const ExclusiveOpen& open) { return open.handle == handle; });
}

bool is_exclusive_open(HANDLE handle) {
  Registry& r = registry();
  const std::lock_guard<std::mutex> guard(r.mutex);
  return std::any_of(r.opens.begin(), r.opens.end(), [handle](const ExclusiveOpen& open) { return open.handle == handle; });
}

std::optional<HANDLE> duplicate_exclusive_open(const FileIdentity& identity, bool writable) {
  Registry& r = registry();
  // Held through DuplicateHandle: File::close forgets a handle before closing it, so an entry
  // found under the lock is still open.
  const std::lock_guard<std::mutex> guard(r.mutex);
  for (const ExclusiveOpen& open : r.opens) {
    // A writable open also serves a read-only request, but not the reverse.
    if (open.identity != identity || (writable && !open.writable)) continue;
    HANDLE copy = nullptr;
    const HANDLE self = ::GetCurrentProcess();
    if (::DuplicateHandle(self, open.handle, self, &copy, 0, FALSE, DUPLICATE_SAME_ACCESS)) return copy;
  }
  return std::nullopt;
}

}  // namespace mervane::jet::os
