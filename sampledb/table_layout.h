#pragma once
// Lays out a described table as the engine would define it: column numbers
// in the order described, variable columns numbered in their own sequence, fixed
// columns packed one after another, the flags and collation each type
// gets, one real index per index described, and the foreign keys of the
// table's relationships. Logical indexes keep the numbers they were made
// with but are listed by name, as the engine lists them.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sampledb/database_description.h"

namespace mervane::jet::sampledb {

// A foreign-key logical index of a table (relationship_layout.h makes them).
struct ForeignKeyLayout {
  std::string name;
  int number = 0;                    // logical index number
  bool referencing = true;           // the many side; else the one side, over the primary key
  std::vector<std::size_t> columns;  // many side: the referencing columns, positions among the described columns
  std::size_t related_table = 0;     // the other table, in DatabaseSpec::tables
  int related_index = -1;            // the other foreign key's logical index number
  bool cascade_updates = false;
  bool cascade_deletes = false;
};

struct TableLayout {
  std::vector<Column> all_columns;  // every column the rows know, by number (deleted ones too)
  TableDef def;                     // the definition: listed columns, indexes; page fields still empty
  // Per real index, in def.real_indexes order: its columns (positions in
  // all_columns), whether it is unique, whether it leaves out rows whose
  // key columns are all null, and a name for messages.
  std::vector<std::vector<std::size_t>> index_columns;
  std::vector<bool> unique;
  std::vector<bool> ignore_nulls;
  std::vector<std::string> index_names;
  // The table's foreign keys; the builder fills each one's
  // related_table_page once the related table's definition has its page.
  std::vector<ForeignKeyLayout> foreign_keys;
};

// Throws Failure 3131 for a spec the format cannot hold.
TableLayout lay_out_table(JetVersion version, const TableSpec& spec, std::uint8_t table_type,
                          const std::vector<ForeignKeyLayout>& foreign_keys = {});

}  // namespace mervane::jet::sampledb
