// Placeholder for DBEngine::CompactDatabase until the compaction writer
// lands. Engineer D: replace this file (and add jet/compact*.cpp) with the
// real implementation; nothing else in jet/ depends on it.
#include "core/failure.h"
#include "jet/dao.h"

namespace mervane::jet {

void DBEngine::CompactDatabase(const std::string& /*source*/, const std::string& /*destination*/) {
  throw Failure(3251, "Compaction is not available in this build of the database engine.");
}

}  // namespace mervane::jet
