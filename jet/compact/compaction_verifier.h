#pragma once
// Reads a freshly compacted file back and compares it with its source
// before the compaction may call itself done: every table's rows (stored
// bytes, long values included, in the same order, at the places the
// compaction moved them to), every index's entries (same keys, row pointers
// remapped), stored row counts equal to the live rows, usage maps listing
// exactly the pages written for them, and every page of the file accounted
// for exactly once. Any difference throws Failure 3049.

#include <string>
#include <vector>

#include "jet/read/database_file.h"
#include "jet/compact/table_compaction.h"

namespace mervane::jet {

// `tables` carry the digests of the source's rows and index entries that
// the compaction took while it copied them.
void verify_compaction(const DatabaseFile& compacted, const std::vector<CompactedTable>& tables);

}  // namespace mervane::jet
