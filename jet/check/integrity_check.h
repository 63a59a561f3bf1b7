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
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "jet/check/salvage_plan.h"
#include "jet/read/database_file.h"
#include "jet/read/page_readers.h"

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

// What the check reads of one table, told as it reads it, for a caller
// that wants the table's contents without reading the file a second time
// (the verification of a compaction's result). Each live row that parses:
// row_begins with its stored bytes, then each long value it holds, in
// definition order, as its field followed by the parts of its value in
// order (the last cut to its length) and long_value_ends; then row_ends. Rows come in storage order;
// each index's entries in index order, the index counted by its place
// among the table's real indexes. A row or value that turns out damaged
// stops where the damage is found: the check reports it, and what was
// told of the table is worth nothing.
class TableReadObserver {
 public:
  virtual ~TableReadObserver() = default;
  virtual void row_begins(const RowLocation& at, std::span<const std::uint8_t> row) = 0;
  // A long-value column's field (12 bytes and any value kept in the row).
  virtual void long_value_begins(std::span<const std::uint8_t> field) = 0;
  virtual void long_value_part(std::span<const std::uint8_t> bytes) = 0;
  virtual void long_value_ends() = 0;
  virtual void row_ends() = 0;
  virtual void index_entry(std::size_t index, const IndexEntry& entry) = 0;
  // Whether the caller proves the keys of an index (by its place among the
  // table's real indexes) by other means, so that the check need not
  // compute them from the rows: it then leaves them unjudged, and judges
  // the entries' order and the rows they point at as ever.
  virtual bool keys_proven_elsewhere(std::size_t index) const {
    (void)index;
    return false;
  }
};

// Hands out the observer of a table as the check begins it (nullptr: none),
// on the thread that checks it; check_integrity_on_threads checks tables
// on several threads at once, and may check a table a second time.
using TableReadObservers = std::function<TableReadObserver*(const TableDef& table)>;

// Never throws for damage inside the file: damage becomes findings. Throws
// only when the file is no Jet database at all (3343) or cannot be read.
CheckReport check_integrity(const DatabaseFile& db, CheckDepth depth = CheckDepth::Full,
                            const TableReadObservers& observers = {});

// The full check with the tables shared among `threads` threads, each
// reading through a handle of its own on the same file (told the fetches,
// as `db` is). A clean file's report is check_integrity's; a file with
// anything to report is checked once more on one thread, so that its
// findings come in their usual order. Worth it where the file is expected
// clean: a compaction's result. The observers are told what the shared
// check reads; where the check runs again on one thread, they are handed
// out once more for each table and told it again from its start.
CheckReport check_integrity_on_threads(const DatabaseFile& db, unsigned threads,
                                       const TableReadObservers& observers = {});

}  // namespace mervane::jet
