// Windows gives a new file the permissions its folder passes on to new
// files, whatever mode the creator names; there is no mask to narrow.
#include "platform/creation_mask.h"

namespace platform {

CreationMaskScope::CreationMaskScope(const QString&) {}

CreationMaskScope::~CreationMaskScope() = default;

}  // namespace platform
