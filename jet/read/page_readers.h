#pragma once
// Readers of single pages and rows, used by DatabaseFile and the integrity
// check: data-page slots, row cracking and value decoding, table definitions,
// index pages, usage-map rows. Each validates what it reads against the page
// or row it was given and throws Failure 3049 on damage.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <functional>
#include <span>
#include <vector>

#include "jet/format/model.h"

namespace mervane::jet {

// One slot of a data page's row-offset table. [start, end) are byte offsets
// in the page; flags are the top bits of the stored offset.
struct RowSlot {
  std::uint16_t start = 0;
  std::uint16_t end = 0;
  bool deleted = false;
  bool overflow = false;
  bool damaged = false;  // a live row whose offset lies outside the page or over another row
};

// Slots of a data page (type 1). Throws 3049 when the page is no data page
// or its table of offsets does not fit; a slot whose row's bounds are bad
// comes back marked damaged (empty), the others as they are.
std::vector<RowSlot> read_row_slots_salvaging(JetVersion version, std::span<const std::uint8_t> page,
                                              std::uint32_t page_number);
// The same into `slots`, whose room is reused from page to page.
void read_row_slots_salvaging_into(JetVersion version, std::span<const std::uint8_t> page, std::uint32_t page_number,
                                   std::vector<RowSlot>& slots);
// The same, but a damaged slot throws 3049.
std::vector<RowSlot> read_row_slots(JetVersion version, std::span<const std::uint8_t> page, std::uint32_t page_number);

// Whether a data page holds long values: it carries "LVAL" in the four
// bytes where other data pages name their table's definition page.
inline bool is_lval_page(std::span<const std::uint8_t> page) {
  return page.size() > data_page::kTableDefPage + sizeof data_page::kLvalMagic && page[0] == page_type::kData &&
         std::equal(std::begin(data_page::kLvalMagic), std::end(data_page::kLvalMagic), page.begin() + data_page::kTableDefPage);
}

// Where each column's bytes are in a row.
struct Field {
  bool present = false;        // not null (for Boolean: the value)
  std::span<const std::uint8_t> bytes;
};
// Bytes a fixed column takes in a row: its type's size, or its declared
// length for the types whose size is declared (fixed text and binary).
// Inline: every fixed column of every row cracked asks it.
inline std::size_t fixed_column_size(const Column& c) {
  switch (c.type) {
    case ColumnType::Boolean: return 0;
    case ColumnType::Byte: return 1;
    case ColumnType::Integer: return 2;
    case ColumnType::Long: case ColumnType::Float: case ColumnType::Complex: return 4;
    case ColumnType::Money: case ColumnType::Double: case ColumnType::DateTime: case ColumnType::BigInt: return 8;
    case ColumnType::Guid: return 16;
    case ColumnType::Numeric: return 17;
    default: return c.length;
  }
}

// Whether a row of `row_columns` columns holds a table of variable-column
// offsets: only when its column count reaches one of the table's variable
// columns. A row written before the table's first variable column was
// added has none, whatever its bytes look like.
bool row_holds_var_columns(const TableDef& table, std::size_t row_columns);

// Splits a row into fields, one per table column in `table.columns` order.
// Throws 3049 when the row's own tables point outside it.
std::vector<Field> crack_row(JetVersion version, const TableDef& table, std::span<const std::uint8_t> row);
// The same into `fields`, whose room is reused from row to row.
void crack_row_into(JetVersion version, const TableDef& table, std::span<const std::uint8_t> row,
                    std::vector<Field>& fields);

// Which column type bytes a definition may hold. Jet 3 and Jet 4 know every
// kind their files hold, and another byte there is damage. ACE files hold
// kinds of later versions of Access (Jackcess's test data has three) that
// no reader knows: such a column is read as opaque bytes, fixed or variable
// as its flags say, and copied as it is.
enum class ColumnTypes : std::uint8_t { Known, AnyAce };

// Parses a table definition from its concatenated bytes.
TableDef parse_table_def(JetVersion version, std::uint32_t first_page, std::span<const std::uint8_t> raw,
                         ColumnTypes types = ColumnTypes::Known);

// Entries of an index page (node or leaf), prefix restored.
std::vector<IndexEntry> parse_index_page(JetVersion version, std::span<const std::uint8_t> page,
                                         std::uint32_t page_number);
// The same entries told one by one, in order, until `visit` returns false;
// the entry told is only valid during the call (its key's room is reused,
// so a page costs no allocation per entry). A damaged page throws before
// telling any.
void visit_index_page(JetVersion version, std::span<const std::uint8_t> page, std::uint32_t page_number,
                      const std::function<bool(const IndexEntry&)>& visit);

struct IndexPageHeader {
  std::uint8_t type = 0;
  std::uint32_t parent = 0, prev = 0, next = 0, tail = 0;
  std::uint16_t prefix_length = 0;
};
IndexPageHeader read_index_page_header(JetVersion version, std::span<const std::uint8_t> page);

// Decodes a usage-map row; reference maps need their type-5 pages, read
// through `read_page`.
struct ParsedUsageMap {
  UsageMapKind kind = UsageMapKind::Inline;
  std::uint32_t start_page = 0;
  std::span<const std::uint8_t> bitmap;       // inline maps
  std::vector<std::uint32_t> map_pages;       // reference maps (index = slot; 0 = none)
};
ParsedUsageMap parse_usage_map_row(std::span<const std::uint8_t> row);
// Appends the pages whose bits are set; bit i stands for page base + i.
void append_bitmap_pages(std::span<const std::uint8_t> bitmap, std::uint32_t base, std::vector<std::uint32_t>& pages);

}  // namespace mervane::jet

namespace mervane::jet {
// Decodes a field that is not a long value (memo/OLE need the file).
Value decode_field(JetVersion version, const Column& column, const Field& field);
}  // namespace mervane::jet
