// Table definitions: a fixed block (row count, column and index counts,
// usage-map pointers), then per-real-index statistics, column blocks,
// column names, real-index blocks, logical-index blocks, logical-index names
// and finally the usage maps of long-value columns, ended by 0xFFFF.
#include <algorithm>

#include "jet/format/byte_reader.h"
#include "jet/read/page_readers.h"
#include "jet/format/text_codec.h"

namespace mervane::jet {
namespace {

std::string read_name(JetVersion version, const ByteReader& r, std::size_t& pos) {
  std::size_t length;
  if (version == JetVersion::Jet3) {
    length = r.u8(pos);
    pos += 1;
  } else {
    length = r.u16(pos);
    pos += 2;
  }
  const std::uint8_t* bytes = r.at(pos, length);
  pos += length;
  return decode_text(version, bytes, length);
}

Column read_column(JetVersion version, const tdef::Layout& L, const ByteReader& r, std::size_t at, ColumnTypes types) {
  Column c;
  c.raw_type = r.u8(at + L.col_type);
  if (!known_column_type(c.raw_type) && types == ColumnTypes::Known)
    throw_corrupt("a column of the table definition has the unknown type " + std::to_string(c.raw_type));
  c.type = static_cast<ColumnType>(c.raw_type);
  c.number = r.u16(at + L.col_number);
  c.var_index = r.u16(at + L.col_var_index);
  c.id = r.u16(at + L.col_id);
  c.flags = r.u8(at + L.col_flags);
  if (version == JetVersion::Jet4) c.ext_flags = r.u8(at + L.col_ext_flags);
  c.fixed_offset = r.u16(at + L.col_fixed_offset);
  c.length = r.u16(at + L.col_length);
  if (c.type == ColumnType::Numeric) {
    c.precision = r.u8(at + L.col_precision);
    c.scale = r.u8(at + L.col_scale);
  }
  if (c.type == ColumnType::Text || c.type == ColumnType::Memo) {
    c.sort_order = r.u16(at + L.col_sort_order);
    if (version == JetVersion::Jet3) c.code_page = r.u16(at + L.col_code_page);
  }
  if (c.type == ColumnType::Complex) c.complex_id = r.u32(at + L.col_sort_order);
  return c;
}

RealIndex read_real_index(const tdef::Layout& L, const ByteReader& r, std::size_t at, int number) {
  RealIndex ri;
  ri.number = number;
  for (int slot = 0; slot < tdef::kIndexColumnSlots; ++slot) {
    const std::size_t s = at + L.ri_columns + 3 * static_cast<std::size_t>(slot);
    const std::uint16_t column = r.u16(s);
    if (column == 0xFFFF) continue;
    ri.columns.push_back({column, r.u8(s + 2) != 0});
  }
  ri.owned_pages = UsageMapPointer::from_raw(r.u32(at + L.ri_owned_pages));
  ri.first_page = r.u32(at + L.ri_first_page);
  ri.flags = r.u8(at + L.ri_flags);
  return ri;
}

LogicalIndex read_logical_index(const tdef::Layout& L, const ByteReader& r, std::size_t at) {
  LogicalIndex li;
  li.number = static_cast<int>(r.u32(at + L.li_number));
  li.real_index = static_cast<int>(r.u32(at + L.li_real_number));
  li.related_table_type = r.u8(at + L.li_rel_table_type);
  li.related_index = static_cast<std::int32_t>(r.u32(at + L.li_rel_index));
  li.related_table_page = r.u32(at + L.li_rel_table_page);
  li.cascade_updates = r.u8(at + L.li_cascade_updates) != 0;
  li.cascade_deletes = r.u8(at + L.li_cascade_deletes);
  const std::uint8_t kind = r.u8(at + L.li_kind);
  li.kind = kind == 1 ? IndexKind::PrimaryKey : kind == 2 ? IndexKind::ForeignKey : IndexKind::Normal;
  return li;
}

// Gives each value of `slot_of` that is `limit` or more, or that an
// earlier column holds already, the lowest value below `limit` that no
// other column holds, and says which were guesses. A column's number (its
// bit in the rows' null mask) and a variable column's slot in the rows'
// offset table are below the number of columns the table ever had, and
// no two columns share one; a garbled one (a flipped bit, a torn page)
// would make the column read as null in every row, or read another's
// values. Where one column is garbled past `limit` and one value below
// `dense` (where the values lie when no column was deleted) is free, it is
// the column's; otherwise the lowest free is a guess, as it always is for
// a shared value, which either of the two columns may have lost.
template <typename SlotOf>
std::vector<bool> repair_slots(std::vector<Column>& columns, std::size_t limit, std::size_t dense, SlotOf slot_of) {
  std::vector<bool> used(limit, false);
  std::vector<bool> garbled(columns.size(), false), shared(columns.size(), false);
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const std::uint16_t* s = slot_of(columns[i]);
    if (s == nullptr) continue;
    if (*s < limit && !used[*s]) {
      used[*s] = true;
      continue;
    }
    garbled[i] = true;
    shared[i] = *s < limit;
  }
  const auto dense_end = used.begin() + static_cast<std::ptrdiff_t>(std::min(dense, limit));
  const bool guess = std::count(garbled.begin(), garbled.end(), true) > 1 || std::count(used.begin(), dense_end, false) != 1;
  std::vector<bool> guessed(columns.size(), false);
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (!garbled[i]) continue;
    const auto free_slot = std::find(used.begin(), used.end(), false);
    if (free_slot == used.end()) continue;  // nowhere to put it: the column reads as stored
    *free_slot = true;
    *slot_of(columns[i]) = static_cast<std::uint16_t>(free_slot - used.begin());
    guessed[i] = guess || shared[i];
  }
  return guessed;
}

// The stored values stay in the offsets, so that the integrity check reports
// a repair and a compaction writes it.
void repair_column_places(TableDef& t) {
  const std::size_t limit = std::max<std::size_t>({t.max_columns, t.var_column_slots, t.columns.size()});
  const auto variable = static_cast<std::size_t>(
      std::count_if(t.columns.begin(), t.columns.end(), [](const Column& c) { return !c.fixed(); }));
  const std::vector<bool> numbers = repair_slots(t.columns, limit, limit, [](Column& c) { return &c.number; });
  const std::vector<bool> slots = repair_slots(t.columns, limit, variable,
                                               [](Column& c) { return c.fixed() ? nullptr : &c.var_index; });
  for (std::size_t i = 0; i < t.columns.size(); ++i) t.offsets.column_places[i].guessed = numbers[i] || slots[i];
}

}  // namespace

TableDef parse_table_def(JetVersion version, std::uint32_t first_page, std::span<const std::uint8_t> raw,
                         ColumnTypes types) {
  const std::string where = "the table definition at page " + std::to_string(first_page);
  const tdef::Layout& L = tdef_layout(version);
  ByteReader r(raw, where);
  TableDef t;
  t.first_page = first_page;
  t.row_count = r.u32(L.row_count);
  t.autonumber = r.u32(L.autonumber);
  if (version == JetVersion::Jet4) t.complex_autonumber = r.u32(tdef::kComplexAutonumber);
  t.table_type = r.u8(L.table_type);
  t.max_columns = r.u16(L.max_cols);
  t.var_column_slots = r.u16(L.var_cols);
  const std::uint32_t column_count = r.u16(L.column_count);
  const std::uint32_t logical_count = r.u32(L.logical_index_count);
  const std::uint32_t real_count = r.u32(L.real_index_count);
  if (column_count > tdef::kMaxColumns || logical_count > tdef::kMaxIndexes || real_count > tdef::kMaxIndexes)
    throw_corrupt(where + " has impossible column or index counts");
  t.owned_pages = UsageMapPointer::from_raw(r.u32(L.owned_pages));
  t.free_space_pages = UsageMapPointer::from_raw(r.u32(L.free_space_pages));
  TableDefOffsets& at = t.offsets;
  at.row_count = L.row_count;
  at.owned_pages = L.owned_pages;
  at.free_space_pages = L.free_space_pages;

  std::size_t pos = L.real_index_stats;
  std::vector<std::uint32_t> stats(real_count);
  for (std::uint32_t i = 0; i < real_count; ++i) {
    at.index_row_count.push_back(pos + i * L.real_index_stats_size + 4);
    stats[i] = r.u32(at.index_row_count.back());
  }
  pos += real_count * L.real_index_stats_size;

  t.columns.reserve(column_count);
  for (std::uint32_t i = 0; i < column_count; ++i) t.columns.push_back(read_column(version, L, r, pos + i * L.column_size, types));
  for (const Column& c : t.columns) at.column_places.push_back({0, 0, c.number, 0, c.var_index});
  const std::size_t blocks = pos;
  pos += column_count * L.column_size;
  for (Column& c : t.columns) c.name = read_name(version, r, pos);
  repair_column_places(t);
  for (std::uint32_t i = 0; i < column_count; ++i) {
    const std::size_t block = blocks + i * L.column_size;
    TableDefOffsets::ColumnPlace& place = at.column_places[i];
    place.column_number = t.columns[i].number;
    place.number_at = block + L.col_number;
    place.var_index_at = block + L.col_var_index;
    at.column_lengths.push_back({t.columns[i].number, block + L.col_length});
  }
  // Rows and readers know columns by number; keep them in that order.
  std::stable_sort(t.columns.begin(), t.columns.end(),
                   [](const Column& a, const Column& b) { return a.number < b.number; });

  for (std::uint32_t i = 0; i < real_count; ++i) {
    t.real_indexes.push_back(read_real_index(L, r, pos, static_cast<int>(i)));
    t.real_indexes.back().row_count_stat = stats[i];
    at.index_owned_pages.push_back(pos + L.ri_owned_pages);
    at.index_first_page.push_back(pos + L.ri_first_page);
    at.index_flags.push_back(pos + L.ri_flags);
    pos += L.real_index_size;
  }
  for (std::uint32_t i = 0; i < logical_count; ++i) {
    t.logical_indexes.push_back(read_logical_index(L, r, pos));
    at.related_table_page.push_back(pos + L.li_rel_table_page);
    pos += L.logical_index_size;
  }
  for (LogicalIndex& li : t.logical_indexes) {
    li.name = read_name(version, r, pos);
    if (li.real_index < 0 || static_cast<std::uint32_t>(li.real_index) >= real_count)
      throw_corrupt(where + ": index '" + li.name + "' names a physical index that does not exist");
  }
  // Usage maps of long-value columns; a definition may end without the marker.
  while (pos + 2 <= raw.size()) {
    const std::uint16_t column = r.u16(pos);
    if (column == tdef::kEndOfColumnMaps) pos += 2;
    if (column == tdef::kEndOfColumnMaps || pos + tdef::kColumnMapsEntrySize > raw.size()) break;
    t.column_usage_maps.push_back(
        {column, UsageMapPointer::from_raw(r.u32(pos + 2)), UsageMapPointer::from_raw(r.u32(pos + 6))});
    at.column_maps.push_back({column, pos + 2, pos + 6});
    pos += tdef::kColumnMapsEntrySize;
  }
  at.end = pos;
  t.raw.assign(raw.begin(), raw.end());
  return t;
}

}  // namespace mervane::jet
