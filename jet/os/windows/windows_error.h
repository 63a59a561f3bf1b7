#pragma once
// Windows error numbers as std::error_code. The numbers callers test for
// (a missing file, an existing name, a full disk, no access) become their
// portable std::errc, so the engine's callers compare them as on POSIX;
// every other number keeps the system's own value and description.
#include <system_error>

namespace mervane::jet::os {

// The error code for a GetLastError() value.
std::error_code windows_error(unsigned long code);
// windows_error(GetLastError()).
std::error_code last_windows_error();

}  // namespace mervane::jet::os
