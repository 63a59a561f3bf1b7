#include "platform/creation_mask.h"

#include "platform/posix_paths.h"

#include <sys/stat.h>
#include <unistd.h>

namespace platform {

CreationMaskScope::CreationMaskScope(const QString& modelFile) {
  struct stat st {};
  mode_t given = ::stat(detail::native(modelFile).constData(), &st) == 0 ? st.st_mode : 0;
  // A new file gets the creator's group: the model's group bits were meant
  // for another group unless it is the same.
  if (st.st_gid != ::getegid()) given &= ~mode_t(S_IRWXG);
  const mode_t withheld = ~given & (S_IRWXG | S_IRWXO);
  previous_ = ::umask(0);
  ::umask(previous_ | withheld);
}

CreationMaskScope::~CreationMaskScope() { ::umask(previous_); }

}  // namespace platform
