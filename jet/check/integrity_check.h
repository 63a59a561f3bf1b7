#pragma once
// The integrity check: walks every structure of a database (catalog, table
// definitions, rows, long values, indexes, usage maps, the global usage
// map) and reports what it finds, table by table, in two kinds:
//   tidy    an inconsistency a compaction puts right with nothing lost
//           (stored row counts, pages owned by nothing, usage maps that
//           disagree with what owns a page, overflow rows);
//   damage  a structure that cannot be read as it stands.
// Alongside, it decides what a compaction of the file salvages (the plan:
// rows and values left out, indexes rebuilt, tables lost), so that the
// check and the compaction judge damage alike.

#include <cstdint>
#include <string>
#include <vector>

#include "jet/check/salvage_plan.h"
#include "jet/read/database_file.h"

namespace mervane::jet {

enum class Severity { Tidy, Damage };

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
  SalvagePlan salvage;
  // No damage (tidy findings may remain).
  bool sound() const;
  // Nothing at all to report: what a compaction's result must be.
  bool clean() const { return findings.empty(); }
  std::size_t damage_count() const;
  std::size_t tidy_count() const;
};

enum class CheckDepth {
  // Every structure, as above.
  Full,
  // Only what the plan of a sound file needs: the catalog, the definitions,
  // the page maps, and the rows and indexes of the catalog and of the
  // tables whose rows name other tables. The rows, long values and indexes
  // of every other table are taken to be sound, and pages owned by nothing
  // are not looked for. Its findings are not the file's: it gives the plan
  // the full check would give were the file sound, in a fraction of the
  // time, so that a compaction can begin while the full check runs.
  PlanOfASoundFile,
};

// Never throws for damage inside the file: damage becomes findings. Throws
// only when the file is no Jet database at all (3343) or cannot be read.
CheckReport check_integrity(const DatabaseFile& db, CheckDepth depth = CheckDepth::Full);

}  // namespace mervane::jet
