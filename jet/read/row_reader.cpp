// Rows. Jet 4: column count (2), fixed part, variable part, then from the
// end backwards: null mask (one bit per column number, 1 = not null),
// variable-column count (2), and the variable offsets (2 each, reversed,
// one more than the count: the last marks the end of the variable data).
// Jet 3 is the same with 1-byte counts and offsets, plus a jump table that
// adds 256 to every offset from a given variable column on.
#include <algorithm>
#include <array>

#include "jet/format/byte_reader.h"
#include "jet/read/extended_date.h"
#include "jet/read/page_readers.h"
#include "jet/format/text_codec.h"

namespace mervane::jet {
namespace {

// A row lies within one page, and its table of variable offsets within the
// row, so no row has more offsets than this (Jet 4: two bytes each in at
// most a 4096-byte page).
constexpr std::size_t kMostVarOffsets = kJet4PageSize / 2;

struct RowShape {
  std::size_t column_count = 0;
  std::size_t null_mask_at = 0;
  std::size_t var_count = 0;
  // var_count + 1 entries. Rows are cracked by the million, so the offsets
  // live on the stack, not in memory allocated for each row. (A buffer
  // kept per thread in a thread_local vector did the same, but Windows
  // builds free such vectors at thread exit after their storage is gone.)
  std::array<std::uint16_t, kMostVarOffsets> var_offsets;
  std::size_t fixed_start = 0;
};

void read_jet4_var_offsets(const ByteReader& r, RowShape& s) {
  s.var_count = r.u16(s.null_mask_at - 2);
  if (s.null_mask_at < 2 + 2 * (s.var_count + 1)) throw_corrupt("a row's variable-column table is larger than the row");
  if (s.var_count + 1 > kMostVarOffsets) throw_corrupt("a row's variable-column table is larger than a page");
  for (std::size_t i = 0; i <= s.var_count; ++i) s.var_offsets[i] = r.u16(s.null_mask_at - 4 - 2 * i);
}

void read_jet3_var_offsets(const ByteReader& r, std::size_t row_length, RowShape& s) {
  s.var_count = r.u8(s.null_mask_at - 1);
  std::size_t jumps = (row_length - 1) / 256;
  if (s.null_mask_at < 1 + jumps + s.var_count + 1) throw_corrupt("a row's variable-column table is larger than the row");
  const std::size_t offsets_top = s.null_mask_at - 1 - jumps - 1;  // the first offset, read downwards
  // The jump count follows the row length, so the last jump may be a dummy.
  if (jumps > 0 && (offsets_top - s.var_count) / 256 < jumps) --jumps;
  // A one-byte count always fits.
  std::size_t used = 0;
  for (std::size_t i = 0; i <= s.var_count; ++i) {
    while (used < jumps && i == r.u8(s.null_mask_at - 2 - used)) ++used;
    s.var_offsets[i] = static_cast<std::uint16_t>(r.u8(offsets_top - i) + 256 * used);
  }
}

void read_shape(JetVersion version, const TableDef& table, const ByteReader& r, RowShape& s) {
  const bool jet3 = version == JetVersion::Jet3;
  s.fixed_start = jet3 ? 1 : 2;
  s.column_count = jet3 ? r.u8(0) : r.u16(0);
  const std::size_t mask_size = (s.column_count + 7) / 8;
  if (r.size() < s.fixed_start + mask_size) throw_corrupt("a row is shorter than its null mask");
  s.null_mask_at = r.size() - mask_size;
  if (row_holds_var_columns(table, s.column_count)) {
    if (jet3) {
      read_jet3_var_offsets(r, r.size(), s);
    } else {
      read_jet4_var_offsets(r, s);
    }
  }
}

// The mask holds a bit for every column the row counts, so a number below
// the count lies inside it: read_shape saw to that.
bool mask_bit(std::span<const std::uint8_t> row, const RowShape& s, std::size_t number) {
  if (number >= s.column_count) return false;
  return (row[s.null_mask_at + number / 8] >> (number % 8)) & 1;
}

}  // namespace

bool row_holds_var_columns(const TableDef& table, std::size_t row_columns) {
  if (table.var_column_slots == 0) return false;
  return std::any_of(table.columns.begin(), table.columns.end(),
                     [&](const Column& c) { return !c.fixed() && c.number < row_columns; });
}



std::vector<Field> crack_row(JetVersion version, const TableDef& table, std::span<const std::uint8_t> row) {
  std::vector<Field> fields;
  crack_row_into(version, table, row, fields);
  return fields;
}

void crack_row_into(JetVersion version, const TableDef& table, std::span<const std::uint8_t> row,
                    std::vector<Field>& fields) {
  ByteReader r(row, "a row");
  RowShape s;  // its offsets are written before they are read, never zeroed
  read_shape(version, table, r, s);
  const std::size_t var_limit = s.null_mask_at;  // variable data ends before the row's tables
  const std::size_t fixed_columns_in_row = s.column_count - std::min(s.column_count, s.var_count);
  // Columns in column-number order decide which fixed columns the row holds.
  // Definitions almost always list them in that order already; only the
  // rare other one pays for a sorted copy of the positions, once a row.
  std::vector<std::size_t> order;
  const bool in_number_order = std::is_sorted(table.columns.begin(), table.columns.end(),
                                              [](const Column& a, const Column& b) { return a.number < b.number; });
  if (!in_number_order) {
    order.resize(table.columns.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return table.columns[a].number < table.columns[b].number; });
  }
  // Every field is written below, null ones too: the room is only resized.
  fields.resize(table.columns.size());
  std::size_t fixed_seen = 0;
  for (std::size_t position = 0; position < fields.size(); ++position) {
    const std::size_t index = in_number_order ? position : order[position];
    const Column& c = table.columns[index];
    Field& f = fields[index];
    f = Field{};
    const bool not_null = mask_bit(row, s, c.number);
    if (c.type == ColumnType::Boolean) {
      f.present = not_null;
      if (c.fixed()) ++fixed_seen;
      continue;
    }
    // A null column the row still holds a place for must have that place
    // inside the row too: other readers check it, and a row that fails
    // there is unreadable to them.
    if (c.fixed()) {
      // A fixed column added after the row was written lies past the row's
      // column count, and the row holds no place for it.
      const bool stored = fixed_seen < fixed_columns_in_row && c.number < s.column_count;
      ++fixed_seen;
      if (!stored) continue;
      const std::size_t at = s.fixed_start + c.fixed_offset;
      const std::size_t size = fixed_column_size(c);
      if (at + size > (not_null ? var_limit : row.size())) throw_corrupt("column '" + c.name + "' lies outside its row");
      if (!not_null) continue;
      f.present = true;
      f.bytes = row.subspan(at, size);
      continue;
    }
    if (c.var_index >= s.var_count) continue;
    const std::size_t begin = s.var_offsets[c.var_index];
    const std::size_t end = s.var_offsets[c.var_index + 1];
    if (!not_null) {
      if (end > row.size()) throw_corrupt("column '" + c.name + "' lies outside its row");
      continue;
    }
    if (begin > end || end > var_limit) throw_corrupt("column '" + c.name + "' lies outside its row");
    f.present = true;
    f.bytes = row.subspan(begin, end - begin);
  }
}

Value decode_field(JetVersion version, const Column& c, const Field& f) {
  Value v;
  if (c.type == ColumnType::Boolean) {
    v.kind = ValueKind::Boolean;
    v.integer = f.present ? 1 : 0;
    return v;
  }
  if (!f.present) return v;
  const std::uint8_t* p = f.bytes.data();
  const std::size_t n = f.bytes.size();
  auto need = [&](std::size_t size) {
    if (n < size) throw_corrupt("column '" + c.name + "' holds " + std::to_string(n) + " bytes, fewer than its type needs");
  };
  switch (c.type) {
    case ColumnType::Byte: need(1); v.kind = ValueKind::Integer; v.integer = p[0]; break;
    case ColumnType::Integer: need(2); v.kind = ValueKind::Integer; v.integer = static_cast<std::int16_t>(get_u16(p)); break;
    case ColumnType::Long: case ColumnType::Complex:
      need(4); v.kind = ValueKind::Integer; v.integer = static_cast<std::int32_t>(get_u32(p)); break;
    case ColumnType::BigInt: need(8); v.kind = ValueKind::Integer; v.integer = static_cast<std::int64_t>(get_u64(p)); break;
    case ColumnType::Money: need(8); v.kind = ValueKind::Money; v.integer = static_cast<std::int64_t>(get_u64(p)); break;
    case ColumnType::Float: need(4); v.kind = ValueKind::Float; v.real = get_f32(p); break;
    case ColumnType::Double: need(8); v.kind = ValueKind::Double; v.real = get_f64(p); break;
    case ColumnType::DateTime: need(8); v.kind = ValueKind::DateTime; v.real = get_f64(p); break;
    case ColumnType::Text: v.kind = ValueKind::Text; v.text = decode_text(version, p, n); break;
    case ColumnType::Binary: case ColumnType::BigBinary:
      v.kind = ValueKind::Binary; v.bytes.assign(p, p + n); break;
    case ColumnType::Guid: need(16); v.kind = ValueKind::Guid; v.bytes.assign(p, p + 16); break;
    case ColumnType::Numeric:
      need(17);
      v.kind = ValueKind::Numeric;
      v.negative = (p[0] & 0x80) != 0;
      v.scale = c.scale;
      v.bytes.resize(16);
      // Four little-endian 32-bit words, the most significant word first.
      for (std::size_t i = 0; i < 16; ++i) v.bytes[i] = p[1 + 12 - 4 * (i / 4) + i % 4];
      break;
    case ColumnType::DateTimeExtended:
      // Shown as a date, keyed (and compared) by the stored text.
      if (std::optional<std::string> text = extended_date_text(f.bytes)) {
        v.kind = ValueKind::Text;
        v.text = std::move(*text);
        v.bytes.assign(p, p + n);
        break;
      }
      [[fallthrough]];
    default: v.kind = ValueKind::Raw; v.bytes.assign(p, p + n); break;
  }
  return v;
}

}  // namespace mervane::jet
