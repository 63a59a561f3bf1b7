#pragma once
// Lays out a table spec as the engine would define it: column numbers in
// spec order, variable columns numbered in their own sequence, fixed
// columns packed one after another, the flags and collation each type
// gets, and one physical index per logical index.

#include <cstdint>
#include <vector>

#include "tools/sampledb/database_description.h"

namespace mervane::jet::sampledb {

struct TableLayout {
  std::vector<Column> all_columns;  // every column the rows know, by number (deleted ones too)
  TableDef def;                     // the definition: listed columns, indexes; page fields still empty
  std::vector<std::vector<std::size_t>> index_columns;  // per index: positions in all_columns
  std::vector<bool> unique;                             // per index
};

// Throws Failure 3131 for a spec the format cannot hold.
TableLayout lay_out_table(JetVersion version, const TableSpec& spec, std::uint8_t table_type);

}  // namespace mervane::jet::sampledb
