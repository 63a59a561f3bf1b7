// The standard catalog definition: see catalog_definition.h. The layout is
// the one every file of the corpus holds (Jet 3 and Jet 4 alike, text and
// binary columns 255 bytes long in Jet 3 and 510 in Jet 4).
#include "jet/write/catalog_definition.h"

#include "jet/read/page_readers.h"
#include "jet/write/table_def_encoder.h"

namespace mervane::jet {
namespace {

constexpr std::uint8_t kVariableColumnFlags = column_flag::kUpdatable | column_flag::kReplication;
constexpr std::uint8_t kFixedColumnFlags = kVariableColumnFlags | column_flag::kFixed;
constexpr std::uint8_t kOwnerColumnFlags = kVariableColumnFlags | column_flag::kCatalogOwner;
// A placeholder for a usage-map pointer: nonzero, so that a compaction
// writes the map (it replaces the pointer with the map it writes).
const UsageMapPointer kPlaceholder{kGlobalUsageMapPage, kGlobalUsageMapRow};

// A fixed column's var_index is the number of variable columns before it: Type has 1 because Name
// precedes it, Flags has 2 after Name and Owner. fixed_offset stays 0 for variable columns.
struct ColumnShape {
  const char* name;
  ColumnType type;
  std::uint16_t var_index;
  std::uint16_t fixed_offset;
};

// Order matters: a column's position becomes its number, which the index columns and the Owner
// test below refer to. Each fixed offset is the sum of the fixed lengths before it: 0, 4, 8, 10,
// 18, 26.
constexpr ColumnShape kColumns[] = {
    {"Id", ColumnType::Long, 0, 0},           {"ParentId", ColumnType::Long, 0, 4},
    {"Name", ColumnType::Text, 0, 0},         {"Type", ColumnType::Integer, 1, 8},
    {"DateCreate", ColumnType::DateTime, 1, 10}, {"DateUpdate", ColumnType::DateTime, 1, 18},
    {"Owner", ColumnType::Binary, 1, 0},      {"Flags", ColumnType::Long, 2, 26},
    {"Database", ColumnType::Memo, 2, 0},     {"Connect", ColumnType::Memo, 3, 0},
    {"ForeignName", ColumnType::Text, 4, 0},  {"RmtInfoShort", ColumnType::Binary, 5, 0},
    {"RmtInfoLong", ColumnType::Ole, 6, 0},   {"Lv", ColumnType::Ole, 7, 0},
    {"LvProp", ColumnType::Ole, 8, 0},        {"LvModule", ColumnType::Ole, 9, 0},
    {"LvExtra", ColumnType::Ole, 10, 0}};

bool fixed(ColumnType type) {
  return type == ColumnType::Long || type == ColumnType::Integer || type == ColumnType::DateTime;
}

std::uint16_t length_of(ColumnType type, JetVersion version) {
  switch (type) {
    case ColumnType::Long: return 4;
    case ColumnType::Integer: return 2;
    case ColumnType::DateTime: return 8;
    case ColumnType::Text: case ColumnType::Binary: return version == JetVersion::Jet3 ? 255 : 510;
    default: return 0;
  }
}

TableDef catalog_layout(const DatabaseHeader& header) {
  TableDef def;
  def.name = "MSysObjects";
  def.first_page = kCatalogTableDefPage;
  def.table_type = tdef::kSystemTable;
  def.max_columns = 17;
  def.var_column_slots = 11;
  def.owned_pages = kPlaceholder;
  def.free_space_pages = kPlaceholder;
  for (std::uint16_t n = 0; n < std::size(kColumns); ++n) {
    const ColumnShape& shape = kColumns[n];
    Column c;
    c.name = shape.name;
    c.type = shape.type;
    c.raw_type = static_cast<std::uint8_t>(shape.type);
    c.number = n;
    c.var_index = shape.var_index;
    c.fixed_offset = shape.fixed_offset;
    c.length = length_of(shape.type, header.version);
    c.flags = fixed(shape.type) ? kFixedColumnFlags : (shape.type == ColumnType::Binary && n == 6 ? kOwnerColumnFlags
                                                                                                 : kVariableColumnFlags);
    if (shape.type == ColumnType::Text || shape.type == ColumnType::Memo) {
      c.sort_order = static_cast<std::uint16_t>(header.sort_order);
      if (header.version == JetVersion::Jet3) c.code_page = header.code_page;
    }
    def.columns.push_back(c);
    if (c.long_value()) def.column_usage_maps.push_back({n, kPlaceholder, kPlaceholder});
  }
  const std::uint8_t flags = static_cast<std::uint8_t>(index_flag::kUnique | (header.version == JetVersion::Jet4 ? index_flag::kJet4 : 0));
  RealIndex parent_name;
  parent_name.number = 0;
  parent_name.columns = {{1, true}, {2, true}};
  parent_name.flags = flags;
  RealIndex id;
  id.number = 1;
  id.columns = {{0, true}};
  id.flags = flags;
  def.real_indexes = {parent_name, id};
  LogicalIndex by_id;
  by_id.name = "Id";
  by_id.number = 1;
  by_id.real_index = 1;
  by_id.kind = IndexKind::PrimaryKey;
  LogicalIndex by_parent;
  by_parent.name = "ParentIdName";
  by_parent.number = 0;
  by_parent.real_index = 0;
  def.logical_indexes = {by_id, by_parent};  // listed by name, as the engine lists them
  return def;
}

}  // namespace

StandardDefinition standard_catalog_definition(const DatabaseHeader& header) {
  StandardDefinition out;
  const std::vector<std::uint8_t> stream = encode_table_def(header.version, catalog_layout(header));
  std::vector<std::uint32_t> placeholders(table_def_page_count(header.version, stream.size()), 0);
  out.pages = split_table_def(header.version, stream, placeholders);
  std::vector<std::uint8_t> raw;
  // The parser takes one unbroken stream: the first page goes in whole, each later one from
  // kContinuationData on, so that the bytes before it do not land in the middle of the definition.
  for (std::size_t i = 0; i < out.pages.size(); ++i)
    raw.insert(raw.end(), out.pages[i].begin() + (i == 0 ? 0 : static_cast<std::ptrdiff_t>(tdef::kContinuationData)),
               out.pages[i].end());
  out.def = parse_table_def(header.version, kCatalogTableDefPage, raw);
  out.def.name = "MSysObjects";
  out.def.pages = {kCatalogTableDefPage};
  return out;
}

}  // namespace mervane::jet
