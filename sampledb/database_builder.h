#pragma once
// Writes a new Jet 3, Jet 4 or ACE database from a DatabaseSpec: the header
// page, the global usage map on page 1, the system tables on pages 2 to 5
// (catalog, access-control entries, queries, relationships) and the user
// tables, made in the order the description lists them, with their rows,
// long values, indexes (foreign keys included) and usage maps, bloat
// included; in an ACE file, then the hidden tables of complex columns
// (complex_columns.h). Pages stream to disk as they are finished (the rows of a table
// are never held, only its index keys until its indexes are built), under
// a temporary name that becomes the destination only when the file is
// complete and flushed. The page builders are the compaction's own.

#include <cstdint>
#include <string>
#include <vector>

#include "sampledb/database_description.h"

namespace mervane::jet::sampledb {

struct BuiltTable {
  std::string name;
  std::uint32_t definition_page = 0;
  std::uint64_t live_rows = 0;
  std::uint64_t deleted_rows = 0;
  std::uint64_t rewritten_rows = 0;
  std::uint64_t live_bytes = 0;  // bytes of live rows and their long values
  // Pages the table took: its definition, data pages (deleted rows
  // included), long values and indexes, packed as densely as the
  // compaction packs them.
  std::uint32_t pages = 0;
  bool dropped = false;
  // When the description asks for it: the values of each row deleted (every
  // row of a dropped table), in the order written, a value per column the
  // table's definition lists (dropped columns left out, a column added
  // after the row was written null).
  std::vector<std::vector<Value>> deleted_values;
};

struct BuildReport {
  std::uint32_t page_count = 0;
  std::uint64_t file_size = 0;
  // The user tables in the order made, then in an ACE file the complex
  // columns' flat tables, the template tables and MSysComplexColumns, then
  // the system tables.
  std::vector<BuiltTable> tables;
  std::uint64_t live_bytes() const;
  // Pages of the file that are not free: every page but those of dropped
  // tables. A file without deleted rows needs this many pages for its live
  // data.
  std::uint32_t live_pages() const;
};

// Throws Failure: 3204 when `path` exists, 76 when its folder does not,
// 3131 when the description asks for something the format cannot hold (an
// ACE version that does not exist, a complex column in a Jet file, a row
// larger than a page, a duplicate key in a unique index, an unknown column
// in an index, a relationship relationship_layout.h refuses, a row that
// refers to no row of an enforced relationship's one side), 3035 when the
// disk fills up. Nothing is left behind then.
BuildReport build_database(const DatabaseSpec& spec, const std::string& path);

}  // namespace mervane::jet::sampledb
