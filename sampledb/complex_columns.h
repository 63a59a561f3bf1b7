#pragma once
// The hidden tables behind ACE's complex columns, as Access lays them out.
//
// A complex column (attachments, a multi-valued field) keeps only a number
// in its row: every row of a table is handed the next number of the
// table's complex counter when it is made, the same for all its complex
// columns, whether it has values or not. The values are rows of a hidden
// flat table, f_<32 hex digits>_<column> (cut to 64 characters), with
//   _<column>          the number of the row the value belongs to,
//   the value's own columns, those of the column kind's template table,
//   <table>_<column>   the value's own number (an AutoNumber),
// and three indexes: `_<column>`, IdxFKPrimaryScalar over the row's number
// and the value (unique: a row holds a value once) and MSysComplexPKIndex
// over the value's number. Every ACE file carries a template table per kind
// (MSysComplexType_Text, MSysComplexType_Attachment and seven others, with
// no rows) and MSysComplexColumns, a row per complex column naming its
// table, its flat table and its template by table id. The column itself
// has a unique index of its own, named after it and a GUID.
//
// A deleted row's values are deleted with it, and a dropped table's flat
// tables and MSysComplexColumns rows go with it.

#include <cstdint>
#include <string>
#include <vector>

#include "sampledb/database_description.h"

namespace mervane::jet::sampledb {

// Catalog flags the engine gives these tables.
inline constexpr std::uint32_t kComplexColumnsFlags = 0x80000000U;
inline constexpr std::uint32_t kComplexTemplateFlags = 0x80030000U;
inline constexpr std::uint32_t kFlatTableFlags = 0x800A0000U;

// One complex column of a described table, numbered from 1 in the order
// the tables and their columns are listed (MSysComplexColumns' ComplexID).
struct ComplexColumnPlace {
  std::size_t table = 0;
  std::size_t column = 0;
  std::uint32_t complex_id = 0;
};

std::vector<ComplexColumnPlace> complex_columns_of(const DatabaseSpec& spec);

// Throws Failure 3131 for complex columns a Jet file, or the column's kind,
// cannot hold.
void check_complex_columns(const DatabaseSpec& spec);

// The description with what Access adds to a table for its complex
// columns: each one's unique index.
DatabaseSpec with_complex_column_indexes(const DatabaseSpec& spec);

// A complex column's flat table: its rows in the order they were made (the
// values of row 0 first), and which of them are deleted.
struct FlatTable {
  TableSpec table;
  std::vector<bool> deleted;
  std::string template_name;  // the MSysComplexType_* table of its kind
};

FlatTable flat_table(const DatabaseSpec& spec, const ComplexColumnPlace& place);

// The nine template tables, in the order Access makes them.
std::vector<TableSpec> complex_type_tables();

// MSysComplexColumns' rows are made once the tables' ids are known.
struct ComplexColumnRow {
  std::string column;
  std::uint32_t template_id = 0;
  std::uint32_t flat_table_id = 0;
  std::uint32_t table_id = 0;
  std::uint32_t complex_id = 0;
  bool deleted = false;  // its table was dropped
};

TableSpec complex_columns_table(const std::vector<ComplexColumnRow>& rows);

// An attachment's file as the engine stores it in FileData: a header of
// its own before the bytes (stored uncompressed, as the engine stores
// files that do not compress).
std::vector<std::uint8_t> attachment_file_data(const std::string& extension, const std::vector<std::uint8_t>& bytes);

}  // namespace mervane::jet::sampledb
