// Long-value field finder: see row_fields.h.

#include "jet/read/row_fields.h"

#include <string>

#include "core/failure.h"
#include "jet/read/page_readers.h"

namespace mervane::jet {

namespace {

// Locates the long values of one row from the tables at its end, without decoding them.
// long_value_fields sizes the null mask from the row's own column count, has the Jet 3 or Jet 4
// helper turn the stored table into plain offsets, and cuts each field from two neighbouring
// offsets. A bound that does not hold throws through damaged, so no partial list comes back.
[[noreturn]] void damaged(const TableDef& table, const std::string& what) {
  throw Failure(errnum::kJetCorrupt, "A row of table \"" + table.name + "\" (definition page " +
                                         std::to_string(table.first_page) + ") is damaged: " + what + ".");
}

// Start offsets of the variable columns, plus the end of the variable data
// as the last element.
std::vector<std::size_t> jet4_var_offsets(const TableDef& table, std::span<const std::uint8_t> row,
                                          std::size_t mask) {
  if (row.size() < mask + 4) damaged(table, "too short for its offset table");
  std::size_t end = row.size() - mask;
  std::size_t count = get_u16(&row[end - 2]);
  // The count and its count + 1 offsets take 2 bytes each: 10 bytes for 3 columns. This keeps the
  // lowest read below inside the row.
  if (end < 4 + 2 * count) damaged(table, "offset table larger than the row");
  std::vector<std::size_t> offsets(count + 1);
  for (std::size_t i = 0; i <= count; ++i) offsets[i] = get_u16(&row[end - 4 - 2 * i]);
  return offsets;
}

std::vector<std::size_t> jet3_var_offsets(const TableDef& table, std::span<const std::uint8_t> row,
                                          std::size_t mask) {
  if (row.size() < mask + 2) damaged(table, "too short for its offset table");
  std::size_t last = row.size() - 1;
  std::size_t count = row[last - mask];
  std::size_t jumps = (row.size() - 1) / 256;
  if (last < mask + jumps + 1 + count) damaged(table, "offset table larger than the row");
  // Going down from the mask come the count, the jump slots and the offsets. A 514-byte row with a
  // 1-byte mask and 3 columns has 2 jump slots, so this is 513 - 1 - 2 - 1 = 509. It is set before
  // the filler test, as a filler still takes its byte; here 506 / 256 = 1 drops one jump.
  std::size_t table_end = last - mask - jumps - 1;  // the first offset, read backwards from here
  // The last jump slot can be a filler when the offsets end below it.
  if (jumps > 0 && (table_end - count) / 256 < jumps) --jumps;
  std::vector<std::size_t> offsets(count + 1);
  std::size_t used = 0;
  // A jump slot holds the index from which offsets gain another 256, so a stored 10 after one jump
  // means 266. A value longer than 256 bytes can put two jumps on one index, hence the inner loop.
  for (std::size_t i = 0; i <= count; ++i) {
    while (used < jumps && i == row[last - mask - used - 1]) ++used;
    offsets[i] = row[table_end - i] + used * 256;
  }
  return offsets;
}

// Column 10 is bit 2 of mask byte 1. A number past the row's own count has no bit and reads as
// null.
bool is_null(std::span<const std::uint8_t> row, std::size_t mask, std::size_t row_columns, std::uint16_t number) {
  if (number >= row_columns) return true;
  std::uint8_t byte = row[row.size() - mask + number / 8];
  return (byte & (1u << (number % 8))) == 0;
}

}  // namespace

std::vector<LongValueFieldAt> long_value_fields(JetVersion version, const TableDef& table,
                                                std::span<const std::uint8_t> row) {
  std::vector<LongValueFieldAt> fields;
  bool any = false;
  for (const Column& c : table.columns) any = any || c.long_value();
  if (!any || row.empty()) return fields;

  std::size_t row_columns = version == JetVersion::Jet3 ? row[0] : (row.size() >= 2 ? get_u16(&row[0]) : 0);
  std::size_t mask = (row_columns + 7) / 8;
  if (row.size() < mask + 1) damaged(table, "shorter than its null mask");
  if (!row_holds_var_columns(table, row_columns)) return fields;
  std::vector<std::size_t> offsets =
      version == JetVersion::Jet3 ? jet3_var_offsets(table, row, mask) : jet4_var_offsets(table, row, mask);
  std::size_t var_count = offsets.size() - 1;
  for (const Column& c : table.columns) {
    if (!c.long_value() || c.fixed() || c.var_index >= var_count) continue;
    if (is_null(row, mask, row_columns, c.number)) continue;
    std::size_t start = offsets[c.var_index];
    std::size_t end = offsets[c.var_index + 1];
    if (end < start || end > row.size()) damaged(table, "a variable column lies outside the row");
    if (end - start == 0) continue;  // a zero-length value holds no field
    if (end - start < long_value::kFieldSize) damaged(table, "a long-value field is cut short");
    fields.push_back(LongValueFieldAt{c.number, start, end - start});
  }
  return fields;
}

}  // namespace mervane::jet
