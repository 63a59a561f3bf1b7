#include "platform/creation_mask.h"

#include <sys/stat.h>

namespace platform {

CreationMaskScope::CreationMaskScope(unsigned modelMode) {
  const mode_t withheld = ~static_cast<mode_t>(modelMode) & (S_IRWXG | S_IRWXO);
  previous_ = ::umask(0);
  ::umask(previous_ | withheld);
}

CreationMaskScope::~CreationMaskScope() { ::umask(previous_); }

}  // namespace platform
