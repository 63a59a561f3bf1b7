#pragma once
// The Exclusive opens this process holds. A share mode of 0 keeps out every
// other open of the file, this process's own too; the engine, though, reads
// the file it holds through a second open (the compaction holds its source
// and reads it through the page reader). Such an open takes a duplicate of
// the held handle: the same open, so no share mode stands between them.
#include <windows.h>

#include <optional>

#include "jet/os/file.h"

namespace mervane::jet::os {

void remember_exclusive_open(HANDLE handle, const FileIdentity& identity, bool writable);
void forget_exclusive_open(HANDLE handle);
bool is_exclusive_open(HANDLE handle);
// A duplicate of this process's Exclusive open of `identity` that allows
// `writable` access; nullopt when the process holds none that does.
std::optional<HANDLE> duplicate_exclusive_open(const FileIdentity& identity, bool writable);

}  // namespace mervane::jet::os
