#pragma once
// The in-memory model of what a Jet file holds: table definitions with their
// columns and indexes, row locations, decoded values, index entries and
// usage maps. Readers fill these; the compaction writer builds pages from
// them. Plain structs, no behaviour beyond small queries.

#include <compare>
#include <cstdint>
#include <string>
#include <vector>

#include "jet/format/format.h"

namespace mervane::jet {

// Where a row lives: a data page and the row's slot number on it.
struct RowLocation {
  std::uint32_t page = 0;
  std::uint16_t row = 0;
  friend bool operator==(const RowLocation&, const RowLocation&) = default;
  // Page first, then row: as one number, since the walks and the check
  // compare locations by the million.
  friend constexpr std::strong_ordering operator<=>(const RowLocation& a, const RowLocation& b) {
    return a.packed() <=> b.packed();
  }
  // Spelt out: the searches' comparisons stay one instruction each.
  friend constexpr bool operator<(const RowLocation& a, const RowLocation& b) { return a.packed() < b.packed(); }
  constexpr std::uint64_t packed() const { return static_cast<std::uint64_t>(page) << 16 | row; }
};

// A usage-map pointer of a table definition: row `row` of page `page`.
struct UsageMapPointer {
  std::uint32_t page = 0;
  std::uint8_t row = 0;
  static UsageMapPointer from_raw(std::uint32_t raw) { return {pointer_page(raw), pointer_row(raw)}; }
  std::uint32_t raw() const { return make_pointer(page, row); }
};

struct Column {
  std::string name;               // UTF-8
  ColumnType type = ColumnType::Text;
  std::uint8_t raw_type = 0;      // the type byte as stored (for unknown types)
  std::uint16_t number = 0;       // col_num: position in the null mask (counts deleted columns)
  std::uint16_t id = 0;           // col_id: given at creation, never renumbered
  std::uint16_t var_index = 0;    // slot in the row's variable-offset table
  std::uint16_t fixed_offset = 0; // offset in the fixed part, after the column count
  std::uint16_t length = 0;       // declared length in bytes (0 for memo/OLE)
  std::uint8_t flags = 0;         // column_flag::
  std::uint8_t ext_flags = 0;     // Jet 4 only
  std::uint8_t precision = 0;     // numeric
  std::uint8_t scale = 0;         // numeric
  std::uint16_t code_page = 0;    // Jet 3 text columns
  std::uint16_t sort_order = 0;   // text collation
  // ACE complex columns: the column's number among the database's complex
  // columns (MSysComplexColumns' ComplexID), where text keeps its sort order.
  std::uint32_t complex_id = 0;
  bool fixed() const { return (flags & column_flag::kFixed) != 0; }
  bool long_value() const { return type == ColumnType::Memo || type == ColumnType::Ole; }
};

struct IndexColumn {
  std::uint16_t column_number = 0;  // Column::number
  bool ascending = true;
};

// A physical index: one B-tree of entries.
struct RealIndex {
  int number = 0;                   // position among the table's real indexes
  std::vector<IndexColumn> columns;
  UsageMapPointer owned_pages;      // usage map of the index's pages
  std::uint32_t first_page = 0;     // root page of the tree
  std::uint8_t flags = 0;           // index_flag::
  std::uint32_t row_count_stat = 0; // loosely kept statistic
};

enum class IndexKind : std::uint8_t { Normal = 0, PrimaryKey = 1, ForeignKey = 2 };

// A logical index: a name over a real index (several may share one).
struct LogicalIndex {
  std::string name;
  int number = 0;
  int real_index = 0;               // RealIndex::number
  IndexKind kind = IndexKind::Normal;
  std::uint8_t related_table_type = 0;
  std::int32_t related_index = -1;  // -1: not a foreign key
  std::uint32_t related_table_page = 0;
  bool cascade_updates = false;
  std::uint8_t cascade_deletes = 0;
};

// Usage maps of a long-value column (pages holding its LVAL rows).
struct ColumnUsageMaps {
  std::uint16_t column_number = 0;
  UsageMapPointer owned_pages;
  UsageMapPointer free_space_pages;
};

// Where the fields that a rewrite of a definition changes lie: offsets in
// TableDef::raw (the definition's bytes as one stream: the whole first
// page, then each continuation page from byte 8 on), recorded by the
// reader as it parses, so that the layout is walked in one place.
struct TableDefOffsets {
  std::size_t row_count = 0;
  std::size_t owned_pages = 0;
  std::size_t free_space_pages = 0;
  std::vector<std::size_t> index_row_count;    // per real index: its row-count statistic
  std::vector<std::size_t> index_owned_pages;  // per real index, in definition order
  std::vector<std::size_t> index_first_page;
  std::vector<std::size_t> index_flags;
  std::vector<std::size_t> related_table_page;  // per logical index
  struct ColumnMaps {
    std::uint16_t column_number = 0;
    std::size_t owned_pages = 0;
    std::size_t free_space_pages = 0;
  };
  std::vector<ColumnMaps> column_maps;  // per long-value column with maps
  struct ColumnLength {
    std::uint16_t column_number = 0;
    std::size_t at = 0;  // where the column's declared length lies
  };
  std::vector<ColumnLength> column_lengths;  // per column, in definition order
  // A column's number and its slot among the rows' variable columns, as
  // stored; Column::number and Column::var_index hold what the reader took,
  // which differs where it repaired a garbled one.
  struct ColumnPlace {
    std::uint16_t column_number = 0;  // as the reader took it
    std::size_t number_at = 0;
    std::uint16_t stored_number = 0;
    std::size_t var_index_at = 0;
    std::uint16_t stored_var_index = 0;
    bool guessed = false;  // a garbled value had more than one free value to take
  };
  std::vector<ColumnPlace> column_places;  // per column, in definition order
  std::size_t end = 0;                  // where the fields the reader understood end
};

struct TableDef {
  std::string name;                     // from the catalog; empty when loaded by page alone
  std::uint32_t first_page = 0;         // the table's identity
  std::vector<std::uint32_t> pages;     // first page, then continuation pages
  std::uint32_t row_count = 0;          // as stored (may be stale on system tables)
  std::uint32_t autonumber = 0;
  // ACE: the last number handed out to a row for its complex columns (all
  // of a row's complex columns hold the same one); 0 in Jet files.
  std::uint32_t complex_autonumber = 0;
  std::uint8_t table_type = 0;          // tdef::kUserTable / kSystemTable
  std::uint16_t max_columns = 0;
  std::uint16_t var_column_slots = 0;
  std::vector<Column> columns;          // in definition order
  std::vector<RealIndex> real_indexes;
  std::vector<LogicalIndex> logical_indexes;
  UsageMapPointer owned_pages;
  UsageMapPointer free_space_pages;
  std::vector<ColumnUsageMaps> column_usage_maps;
  std::vector<std::uint8_t> raw;        // concatenated definition bytes as read
  TableDefOffsets offsets;              // where the rewritable fields lie in `raw`
};

// A decoded value. `kind` says which member is meaningful.
enum class ValueKind : std::uint8_t {
  Null, Boolean, Integer, Money, Float, Double, DateTime, Text, Binary, Guid, Numeric, Raw
};
struct Value {
  ValueKind kind = ValueKind::Null;
  std::int64_t integer = 0;         // Boolean (0/1), Integer kinds, Money (units of 1/10000)
  double real = 0;                  // Float, Double, DateTime (days since 1899-12-30)
  std::string text;                 // Text and Memo, UTF-8
  // Binary, OLE, Guid (16), Numeric (16 magnitude bytes, LE), Raw; and the
  // stored form of a Date/Time Extended value, whose `text` is the date.
  std::vector<std::uint8_t> bytes;
  bool negative = false;            // Numeric
  std::uint8_t scale = 0;           // Numeric
};

// Values the engine writes itself (its own tables' rows).
inline Value integer_value(std::int64_t v) {
  Value value;
  value.kind = ValueKind::Integer;
  value.integer = v;
  return value;
}
inline Value text_value(std::string s) {
  Value value;
  value.kind = ValueKind::Text;
  value.text = std::move(s);
  return value;
}
inline Value date_value(double days) {
  Value value;
  value.kind = ValueKind::DateTime;
  value.real = days;
  return value;
}
inline Value binary_value(std::vector<std::uint8_t> bytes) {
  Value value;
  value.kind = ValueKind::Binary;
  value.bytes = std::move(bytes);
  return value;
}

// One entry of an index page. Leaf entries point at a row; node entries also
// name the child page whose last entry they repeat.
struct IndexEntry {
  std::vector<std::uint8_t> key;    // the encoded key, prefix restored, row pointer removed
  RowLocation row;
  std::uint32_t child_page = 0;     // node entries only
};

enum class UsageMapKind : std::uint8_t { Inline = 0, Reference = 1 };
struct UsageMap {
  UsageMapPointer where;
  UsageMapKind kind = UsageMapKind::Inline;
  std::uint32_t start_page = 0;           // inline maps
  std::vector<std::uint32_t> map_pages;   // reference maps: the type-5 pages (0 entries skipped)
  std::vector<std::uint32_t> pages;       // the pages the map marks, ascending
  std::vector<std::uint32_t> invalid_map_pages;  // reference entries naming pages past the file (skipped)
};

// A catalog (MSysObjects) row.
struct CatalogEntry {
  RowLocation location;                   // where the row lies in MSysObjects
  std::int32_t id = 0;
  std::int32_t parent_id = 0;
  std::string name;
  std::int16_t type = 0;                  // 1 table, 4/6 linked, 5 query, ...
  std::uint32_t flags = 0;
  std::uint32_t table_page() const { return static_cast<std::uint32_t>(id) & 0x00FFFFFF; }
  bool is_table() const { return type == 1; }
  // Tables, and linked ODBC tables (type 4): such a link keeps a copy of its
  // table's definition in the file, with no rows, and its id is that
  // definition's page, as a table's is. A compaction moves and renumbers it
  // like a table.
  bool has_definition() const { return type == 1 || (type == 4 && id > 0); }
  bool is_system() const { return (flags & 0x80000002U) != 0; }
  // A table a repair adopted (its own row was lost) has no catalog row:
  // its location is on the header page, where no row lies.
  bool has_catalog_row() const { return location.page != 0; }
  friend bool operator==(const CatalogEntry&, const CatalogEntry&) = default;
};

}  // namespace mervane::jet
