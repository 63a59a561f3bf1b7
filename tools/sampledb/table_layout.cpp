// Table layout: see table_layout.h.

#include "tools/sampledb/table_layout.h"

#include <algorithm>
#include <string>

#include "core/failure.h"
#include "jet/write/row_encoder.h"

namespace mervane::jet::sampledb {

namespace {

constexpr std::uint16_t kGeneralSortOrder = 0x0409;
constexpr std::uint16_t kWindows1252 = 1252;
constexpr std::uint8_t kJet4IndexAlwaysSet = 0x80;  // set by the engine on every Jet 4 index
constexpr std::size_t kMaxColumns = 255;
constexpr std::size_t kMaxIndexColumns = 10;

[[noreturn]] void refuse(const TableSpec& spec, const std::string& why) {
  throw Failure(errnum::kJetSyntax, "Table \"" + spec.name + "\": " + why + ".");
}

bool variable_type(ColumnType type) {
  return type == ColumnType::Text || type == ColumnType::Binary || type == ColumnType::Memo || type == ColumnType::Ole;
}

Column make_column(JetVersion version, const TableSpec& spec, const ColumnSpec& c) {
  Column col;
  col.name = c.name;
  col.type = c.type;
  col.raw_type = static_cast<std::uint8_t>(c.type);
  col.flags = column_flag::kUpdatable | (variable_type(c.type) ? 0 : column_flag::kFixed);
  const bool jet3 = version == JetVersion::Jet3;
  switch (c.type) {
    case ColumnType::Text:
      if (c.length == 0 || c.length > 255) refuse(spec, "text column \"" + c.name + "\" needs a length of 1 to 255");
      col.length = static_cast<std::uint16_t>(jet3 ? c.length : 2 * c.length);
      break;
    case ColumnType::Binary:
      if (c.length == 0 || c.length > (jet3 ? 255 : 510)) refuse(spec, "binary column \"" + c.name + "\" has an impossible length");
      col.length = c.length;
      break;
    case ColumnType::Memo: case ColumnType::Ole: col.length = 0; break;
    case ColumnType::Boolean: col.length = 1; break;
    default:
      col.length = static_cast<std::uint16_t>(fixed_width(c.type));
      if (col.length == 0) refuse(spec, "column \"" + c.name + "\" has a type the builder does not write");
  }
  if (c.type == ColumnType::Text || c.type == ColumnType::Memo) {
    col.sort_order = kGeneralSortOrder;
    if (jet3) col.code_page = kWindows1252;
    if (!jet3) col.ext_flags = column_flag::kExtCompressedUnicode;
  }
  return col;
}

// Fixed columns get byte offsets and the others a running index, each counted apart. Long, Text,
// DateTime, Text, Byte gives offsets 0, 4 and 12 to the fixed ones and indexes 0 and 1 to the
// texts. Deleted columns are in the list too and keep their number and space, so `columns` must
// match spec.columns position for position.
void number_columns(const TableSpec& spec, std::vector<Column>& columns) {
  std::uint16_t var_index = 0;
  std::uint16_t fixed_offset = 0;
  bool added_seen = false;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    Column& c = columns[i];
    c.number = static_cast<std::uint16_t>(i);
    c.id = c.number;
    if (spec.columns[i].added_at_row > 0) {
      added_seen = true;
    } else if (added_seen) {
      refuse(spec, "columns added later must come after all other columns");
    }
    if (!c.fixed()) {
      c.var_index = var_index++;
    } else if (c.type != ColumnType::Boolean) {
      // A Boolean is passed over because its value is kept in the row's null mask and takes no
      // bytes among the fixed columns.
      c.fixed_offset = fixed_offset;
      fixed_offset = static_cast<std::uint16_t>(fixed_offset + fixed_width(c.type));
    }
  }
}

// Finds live columns only, but the position counts deleted ones, as all_columns does.
std::size_t column_position(const TableSpec& spec, const std::string& name) {
  for (std::size_t i = 0; i < spec.columns.size(); ++i)
    if (spec.columns[i].name == name && !spec.columns[i].deleted) return i;
  refuse(spec, "an index names column \"" + name + "\", which the table does not have");
}

}  // namespace

TableLayout lay_out_table(JetVersion version, const TableSpec& spec, std::uint8_t table_type) {
  if (spec.columns.empty() || spec.columns.size() > kMaxColumns) refuse(spec, "a table has 1 to 255 columns");
  TableLayout out;
  for (const ColumnSpec& c : spec.columns) out.all_columns.push_back(make_column(version, spec, c));
  number_columns(spec, out.all_columns);

  TableDef& def = out.def;
  def.name = spec.name;
  def.table_type = table_type;
  def.max_columns = static_cast<std::uint16_t>(out.all_columns.size());
  def.var_column_slots = static_cast<std::uint16_t>(
      std::count_if(out.all_columns.begin(), out.all_columns.end(), [](const Column& c) { return !c.fixed(); }));
  for (std::size_t i = 0; i < spec.columns.size(); ++i)
    if (!spec.columns[i].deleted) def.columns.push_back(out.all_columns[i]);
  for (const Column& c : def.columns)
    if (c.long_value()) def.column_usage_maps.push_back(ColumnUsageMaps{c.number, {}, {}});

  for (std::size_t i = 0; i < spec.indexes.size(); ++i) {
    const IndexSpec& is = spec.indexes[i];
    if (is.columns.empty() || is.columns.size() > kMaxIndexColumns) refuse(spec, "index \"" + is.name + "\" needs 1 to 10 columns");
    RealIndex ri;
    ri.number = static_cast<int>(i);
    std::vector<std::size_t> positions;
    for (const std::string& name : is.columns) {
      std::size_t at = column_position(spec, name);
      positions.push_back(at);
      ri.columns.push_back(IndexColumn{out.all_columns[at].number, true});
    }
    const bool unique = is.unique || is.primary_key;
    ri.flags = static_cast<std::uint8_t>((unique ? index_flag::kUnique : 0) | (is.primary_key ? index_flag::kRequired : 0) |
                                         (version == JetVersion::Jet4 ? kJet4IndexAlwaysSet : 0));
    def.real_indexes.push_back(ri);
    LogicalIndex li;
    li.name = is.name;
    li.number = static_cast<int>(i);
    li.real_index = static_cast<int>(i);
    li.kind = is.primary_key ? IndexKind::PrimaryKey : IndexKind::Normal;
    def.logical_indexes.push_back(li);
    out.index_columns.push_back(positions);
    out.unique.push_back(unique);
  }
  return out;
}

}  // namespace mervane::jet::sampledb
