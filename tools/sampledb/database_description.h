#pragma once
// The declarative description of a database the builder writes: its format,
// its user tables (columns, indexes, how many rows and how their values are
// made) and the bloat a long-lived database collects (deleted rows,
// rewritten long values, a dropped table). Plain structs; the builder
// (database_builder.h) turns one into a file, and description_text.h reads one
// from the small text form the command line takes.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "jet/format/model.h"

namespace mervane::jet::sampledb {

struct ColumnSpec {
  std::string name;
  ColumnType type = ColumnType::Long;
  // Text: characters; Binary: bytes. Ignored by the other types.
  std::uint16_t length = 0;
  // Generated values: the share of rows left null, and the size range of
  // text, binary, memo and OLE values (characters for text, bytes else).
  double null_share = 0;
  std::size_t min_size = 0;
  std::size_t max_size = 0;
  // A column dropped after rows were written: the rows keep its bytes, the
  // definition no longer names it (its number stays taken).
  bool deleted = false;
  // A column added after `added_at_row` rows were written: those rows are
  // shorter and read it as null. Added columns must come last.
  std::uint64_t added_at_row = 0;
};

// A column of `type`; the generated-value settings as ColumnSpec describes them.
inline ColumnSpec column(std::string name, ColumnType type, std::uint16_t length = 0,
                         double null_share = 0, std::size_t min_size = 0,
                         std::size_t max_size = 0) {
  ColumnSpec c;
  c.name = std::move(name);
  c.type = type;
  c.length = length;
  c.null_share = null_share;
  c.min_size = min_size;
  c.max_size = max_size;
  return c;
}

struct IndexSpec {
  std::string name;
  std::vector<std::string> columns;  // ascending, at most 10
  bool primary_key = false;
  bool unique = false;
};

// Values of row `row`, one per column of the table's spec (deleted
// columns included). Left empty, the builder generates them from the seed.
using RowValues = std::function<std::vector<Value>(std::uint64_t row)>;

struct TableSpec {
  std::string name;
  std::vector<ColumnSpec> columns;
  std::vector<IndexSpec> indexes;
  std::uint64_t rows = 0;
  RowValues values;
  // Bloat: the share of rows deleted, the share of surviving rows whose
  // long values were rewritten (the old copies stay behind as deleted long-
  // value rows), and whether the whole table was dropped afterwards.
  double delete_share = 0;
  double rewrite_share = 0;
  bool dropped = false;
};

struct DatabaseSpec {
  JetVersion version = JetVersion::Jet4;
  std::uint64_t seed = 1;
  // Days since 1899-12-30, as Jet keeps dates; also the catalog's dates.
  double created = 45000.5;
  std::vector<TableSpec> tables;
};

}  // namespace mervane::jet::sampledb
