#pragma once
// Internal: the lock that tells the first copy of a program from later
// ones, and the names it and the local socket go by, for each system.

#include <QString>
#include <cstdint>

namespace platform::detail {

// The names of one program's lock and socket, private to this user: a path
// without extension (POSIX), a name without folder (Windows).
QString instanceBaseName(const QString& programKey);

// The lock under `lockName`: true when this process now holds it, and
// `handle` what releases it. A lock that cannot be made, or that another
// user planted, does not count as held by an earlier copy.
bool takeInstanceLock(const QString& lockName, std::intptr_t& handle);

// Gives the lock back (the system also does when the process ends).
void releaseInstanceLock(std::intptr_t handle);

}  // namespace platform::detail
