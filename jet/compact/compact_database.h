#pragma once
// The compaction of a whole database: see compact_database.cpp for the
// algorithm, its costs and why it is safe. DBEngine::CompactDatabase
// (jet/dao) holds the source exclusively around this call.

#include <cstdint>
#include <string>
#include <vector>

#include "jet/check/integrity_check.h"
#include "jet/compact/compaction_progress.h"

namespace mervane::jet {

// What a compaction did beyond copying: what it tidied (findings of the
// integrity check) and what it could not bring through (also listed in the
// compacted file's MSysCompactError table).
struct CompactionReport {
  std::vector<Finding> findings;  // the source's, tidy and damage
  std::vector<Loss> losses;
  // Deleted rows the source still held whole, which the compaction left
  // behind for good (counted by DBEngine::CompactDatabase, jet/recover).
  std::uint64_t recoverable_deleted_rows = 0;
  std::uint64_t tables_with_recoverable_rows = 0;
  bool lost_anything() const { return !losses.empty(); }
};

// A user table the compaction adds to the new file (the tables a recovery
// of deleted rows brings back): `columns` as a definition lists them (each
// placed anew in the rows, none an AutoNumber), no index, and `rows`, a
// value per column. Its name must be free in the source.
struct AddedTable {
  std::string name;
  std::vector<Column> columns;
  std::vector<std::vector<Value>> rows;
};

// Compacts `source` into the new file `destination`, which must not exist.
// The source is only read. A damaged source is repaired: everything
// readable comes through and every loss is listed. Throws Failure
// (core/failure.h) when the source is no Jet database or the result cannot
// be written or verified; the destination then does not exist. `progress`,
// when given, hears how far it got (compaction_progress.h). `added` tables
// come after the source's.
CompactionReport compact_database(const std::string& source, const std::string& destination,
                                  const CompactionProgress& progress = {}, const std::vector<AddedTable>& added = {});

}  // namespace mervane::jet
