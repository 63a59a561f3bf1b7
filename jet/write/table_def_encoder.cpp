// Table definition encoder: see table_def_encoder.h. Field offsets come from
// format.h's layouts; the few constants the engine writes in fields nobody
// reads (a number repeated in Jet 4's column and index blocks) are named
// below.

#include "jet/write/table_def_encoder.h"

#include <algorithm>
#include <string>

#include "core/failure.h"
#include "jet/write/text_encoder.h"

namespace mervane::jet {

namespace {

// Jet 4 repeats this number in its definition header, in each column block
// and in each logical index block, and another in each physical index block.
constexpr std::uint32_t kJet4TableMarker = 0x0659;
constexpr std::uint32_t kJet4IndexMarker = 0x0783;
constexpr std::size_t kJet4AutonumberFlag = 0x18;  // 1: autonumbers work
// A 2-byte column number and two 4-byte usage map pointers.
constexpr std::size_t kUsageMapListEntry = 10;

// Growing can move the buffer, so callers keep an index and take the block's address only
// afterwards. The new bytes are zero, and the block writers rely on that for the fields they leave
// alone.
void grow(std::vector<std::uint8_t>& out, std::size_t size) { out.resize(out.size() + size, 0); }

void write_column(JetVersion version, const tdef::Layout& l, const Column& c, std::uint8_t* block) {
  block[l.col_type] = static_cast<std::uint8_t>(c.type);
  put_u16(block + l.col_number, c.number);
  put_u16(block + l.col_var_index, c.var_index);
  put_u16(block + l.col_id, c.number);
  const bool textual = c.type == ColumnType::Text || c.type == ColumnType::Memo;
  if (version == JetVersion::Jet4) {
    put_u32(block + 1, kJet4TableMarker);
    block[l.col_ext_flags] = c.ext_flags;
  }
  if (textual) {
    put_u16(block + l.col_sort_order, c.sort_order);
    if (version == JetVersion::Jet3) put_u16(block + l.col_code_page, c.code_page);
  } else if (c.type == ColumnType::Numeric) {
    block[l.col_precision] = c.precision;
    block[l.col_scale] = c.scale;
  } else if (c.type == ColumnType::Complex) {
    put_u32(block + l.col_sort_order, c.complex_id);
  }
  block[l.col_flags] = c.flags;
  put_u16(block + l.col_fixed_offset, c.fixed() ? c.fixed_offset : 0);
  put_u16(block + l.col_length, c.length);
}

// Every column slot is filled in, used or not. A slot takes 3 bytes, a column number and a
// direction, so slot 2 starts 6 bytes into the list.
void write_real_index(JetVersion version, const tdef::Layout& l, const RealIndex& ri, std::uint8_t* block) {
  if (version == JetVersion::Jet4) put_u32(block, kJet4IndexMarker);
  for (int slot = 0; slot < tdef::kIndexColumnSlots; ++slot) {
    std::uint8_t* s = block + l.ri_columns + 3 * static_cast<std::size_t>(slot);
    if (static_cast<std::size_t>(slot) < ri.columns.size()) {
      put_u16(s, ri.columns[static_cast<std::size_t>(slot)].column_number);
      s[2] = ri.columns[static_cast<std::size_t>(slot)].ascending ? 0x01 : 0x00;
    } else {
      // 0xFFFF in place of a column number marks the slot as unused; its direction byte stays
      // zero.
      put_u16(s, 0xFFFF);
    }
  }
  put_u32(block + l.ri_owned_pages, ri.owned_pages.raw());
  put_u32(block + l.ri_first_page, ri.first_page);
  block[l.ri_flags] = ri.flags;
}

void write_logical_index(JetVersion version, const tdef::Layout& l, const LogicalIndex& li, std::uint8_t* block) {
  if (version == JetVersion::Jet4) put_u32(block, kJet4TableMarker);
  // The casts keep the bit pattern, so a number of -1 is stored as 0xFFFFFFFF.
  put_u32(block + l.li_number, static_cast<std::uint32_t>(li.number));
  put_u32(block + l.li_real_number, static_cast<std::uint32_t>(li.real_index));
  block[l.li_rel_table_type] = li.related_table_type;
  put_u32(block + l.li_rel_index, static_cast<std::uint32_t>(li.related_index));
  put_u32(block + l.li_rel_table_page, li.related_table_page);
  block[l.li_cascade_updates] = li.cascade_updates ? 1 : 0;
  block[l.li_cascade_deletes] = li.cascade_deletes;
  block[l.li_kind] = static_cast<std::uint8_t>(li.kind);
}

// The header ends where the first index statistics block begins, so the layout needs no separate
// size for it.
std::size_t header_size(const tdef::Layout& l) { return l.real_index_stats; }

}  // namespace

std::vector<std::uint8_t> encode_table_def(JetVersion version, const TableDef& def) {
  const tdef::Layout& l = tdef_layout(version);
  std::vector<std::uint8_t> out(header_size(l), 0);
  out[0] = page_type::kTableDef;
  out[1] = page_type::kSecondByte;
  if (version == JetVersion::Jet4) {
    put_u32(&out[tdef::kLength + 4], kJet4TableMarker);
    out[kJet4AutonumberFlag] = 1;
  }
  put_u32(&out[l.row_count], def.row_count);
  put_u32(&out[l.autonumber], def.autonumber);
  if (version == JetVersion::Jet4) put_u32(&out[tdef::kComplexAutonumber], def.complex_autonumber);
  out[l.table_type] = def.table_type;
  put_u16(&out[l.max_cols], def.max_columns);
  put_u16(&out[l.var_cols], def.var_column_slots);
  put_u16(&out[l.column_count], static_cast<std::uint16_t>(def.columns.size()));
  put_u32(&out[l.logical_index_count], static_cast<std::uint32_t>(def.logical_indexes.size()));
  put_u32(&out[l.real_index_count], static_cast<std::uint32_t>(def.real_indexes.size()));
  put_u32(&out[l.owned_pages], def.owned_pages.raw());
  put_u32(&out[l.free_space_pages], def.free_space_pages.raw());

  for (const RealIndex& ri : def.real_indexes) {
    std::size_t at = out.size();
    grow(out, l.real_index_stats_size);
    put_u32(&out[at + 4], ri.row_count_stat);
  }
  for (const Column& c : def.columns) {
    std::size_t at = out.size();
    grow(out, l.column_size);
    write_column(version, l, c, &out[at]);
  }
  for (const Column& c : def.columns) append_name(version, c.name, out);
  for (const RealIndex& ri : def.real_indexes) {
    std::size_t at = out.size();
    grow(out, l.real_index_size);
    write_real_index(version, l, ri, &out[at]);
  }
  for (const LogicalIndex& li : def.logical_indexes) {
    std::size_t at = out.size();
    grow(out, l.logical_index_size);
    write_logical_index(version, l, li, &out[at]);
  }
  for (const LogicalIndex& li : def.logical_indexes) append_name(version, li.name, out);
  for (const ColumnUsageMaps& m : def.column_usage_maps) {
    std::size_t at = out.size();
    grow(out, kUsageMapListEntry);
    put_u16(&out[at], m.column_number);
    put_u32(&out[at + 2], m.owned_pages.raw());
    put_u32(&out[at + 6], m.free_space_pages.raw());
  }
  out.push_back(0xFF);
  out.push_back(0xFF);
  put_u32(&out[tdef::kLength], static_cast<std::uint32_t>(out.size()));
  return out;
}

// The first page carries a full page of the stream, each further one loses its header, and the
// remainder is rounded up. With Jet 4 pages of 4096 bytes and an 8-byte header, 4096 bytes take 1
// page, 8184 take 2 and 8185 take 3. The early return also keeps the unsigned subtraction from
// wrapping.
std::size_t table_def_page_count(JetVersion version, std::size_t length) {
  const std::size_t size = page_size_of(version);
  if (length <= size) return 1;
  const std::size_t per_page = size - tdef::kContinuationData;
  return 1 + (length - size + per_page - 1) / per_page;
}

std::vector<std::vector<std::uint8_t>> split_table_def(JetVersion version, const std::vector<std::uint8_t>& stream,
                                                       const std::vector<std::uint32_t>& pages) {
  const std::size_t size = page_size_of(version);
  if (pages.size() != table_def_page_count(version, stream.size())) {
    throw Failure(errnum::kJetCorrupt, "Internal error: a table definition was given the wrong number of pages.");
  }
  std::vector<std::vector<std::uint8_t>> out;
  std::size_t done = 0;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    std::vector<std::uint8_t> page(size, 0);
    const std::size_t from = i == 0 ? 0 : tdef::kContinuationData;
    const std::size_t take = std::min(size - from, stream.size() - done);
    std::copy(stream.begin() + static_cast<std::ptrdiff_t>(done),
              stream.begin() + static_cast<std::ptrdiff_t>(done + take), page.begin() + static_cast<std::ptrdiff_t>(from));
    done += take;
    page[0] = page_type::kTableDef;
    page[1] = page_type::kSecondByte;
    // Jet 3 marks definition pages "VC"; Jet 4 keeps the free bytes there.
    if (version == JetVersion::Jet3) {
      page[2] = 'V';
      page[3] = 'C';
    } else {
      put_u16(&page[2], static_cast<std::uint16_t>(size - from - take >= 8 ? size - from - take - 8 : 0));
    }
    put_u32(&page[tdef::kNextPage], i + 1 < pages.size() ? pages[i + 1] : 0);
    out.push_back(std::move(page));
  }
  return out;
}

}  // namespace mervane::jet
