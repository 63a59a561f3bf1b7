#pragma once
// The integrity check: walks every structure of a database (catalog, table
// definitions, rows, long values, indexes, usage maps, the global usage map)
// and reports, per table, what is inconsistent. Real files made by the real
// engine carry a few harmless inconsistencies (stale stored row counts of
// system tables, for one); those are notes, everything else is damage.

#include <string>
#include <vector>

#include "jet/read/database_file.h"

namespace mervane::jet {

enum class Severity { Note, Damage };

struct Finding {
  Severity severity = Severity::Damage;
  std::string table;    // empty: the database as a whole
  std::string message;
};

struct CheckReport {
  std::vector<Finding> findings;
  std::uint32_t tables_checked = 0;
  std::uint64_t rows_checked = 0;
  // Pages inside the file that nothing live uses: marked free in the global
  // usage map, or owned by nothing. A compaction frees at least these.
  std::vector<std::uint32_t> reclaimable_pages;
  bool sound() const;
  std::size_t damage_count() const;
};

// Never throws for damage inside the file: damage becomes findings. Throws
// only when the file is no Jet database at all (3343) or cannot be read.
CheckReport check_integrity(const DatabaseFile& db);

}  // namespace mervane::jet
