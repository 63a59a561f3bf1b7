#pragma once
// Reads a freshly compacted file back and compares it with what the
// compaction wrote before the compaction may call itself done: every
// table's rows (stored bytes, long values included, in the same order, at
// the places the compaction put them) and index entries, stored row counts
// equal to the live rows, usage maps listing exactly the pages written for
// them, every page of the file accounted for exactly once, and the ids:
// every table's catalog row names its new definition, and every foreign
// key a table of the file. Any difference throws Failure 3049.

#include <vector>

#include "jet/compact/table_compaction.h"
#include "jet/compact/table_id_map.h"
#include "jet/read/database_file.h"

namespace mervane::jet {

// `tables` carry the digests of the rows and index entries the compaction
// wrote; `ids` maps the source's table ids to the new ones.
void verify_compaction(const DatabaseFile& compacted, const std::vector<CompactedTable>& tables, const TableIdMap& ids);

}  // namespace mervane::jet
