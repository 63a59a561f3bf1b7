// Seeing other holders of a file on Windows. The open files of other
// processes are not listed here: an Exclusive open (share mode 0) already
// has the system refuse the open while any other program, of any user,
// holds the file, which is what the caller needs to know.
#include "jet/os/file.h"

namespace mervane::jet::os {

std::optional<long> other_process_holding(const FileIdentity& /*file*/, bool* saw_everyone) {
  if (saw_everyone != nullptr) *saw_everyone = false;
  return std::nullopt;
}

}  // namespace mervane::jet::os
