// Table layout: see table_layout.h.

#include "sampledb/table_layout.h"

#include <algorithm>
#include <string>

#include "core/failure.h"
#include "jet/key/index_key.h"
#include "jet/write/row_encoder.h"
#include "sampledb/header_page.h"

namespace mervane::jet::sampledb {

namespace {

constexpr std::uint8_t kJet4IndexAlwaysSet = 0x80;  // set by the engine on every Jet 4 index
constexpr std::size_t kMaxColumns = 255;
constexpr std::size_t kMaxIndexColumns = 10;
constexpr std::uint8_t kDefaultDecimalPrecision = 18;
// A foreign key's related_table_type says which side of the relationship
// the table holding the index is on (as the corpus shows it).
constexpr std::uint8_t kOneSide = 0x01;   // its primary key is referred to
constexpr std::uint8_t kManySide = 0x02;  // its columns refer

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
  // A complex column's number is handed out by the engine, as an
  // AutoNumber's is.
  if (c.auto_number || c.type == ColumnType::Complex) col.flags |= column_flag::kAutoLong;
  if (c.type == ColumnType::Numeric) col.precision = kDefaultDecimalPrecision;
  if (c.type == ColumnType::Text || c.type == ColumnType::Memo) {
    col.sort_order = kGeneralSortOrderId;
    if (jet3) col.code_page = kWindows1252;
    if (!jet3) col.ext_flags = column_flag::kExtCompressedUnicode;
  }
  return col;
}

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
      c.fixed_offset = fixed_offset;
      fixed_offset = static_cast<std::uint16_t>(fixed_offset + fixed_width(c.type));
    }
  }
}

std::size_t column_position(const TableSpec& spec, const std::string& name) {
  for (std::size_t i = 0; i < spec.columns.size(); ++i)
    if (spec.columns[i].name == name && !spec.columns[i].deleted) return i;
  refuse(spec, "an index names column \"" + name + "\", which the table does not have");
}

std::uint8_t real_index_flags(JetVersion version, bool unique, bool primary_key, bool ignore_nulls) {
  return static_cast<std::uint8_t>((unique ? index_flag::kUnique : 0) | (primary_key ? index_flag::kRequired : 0) |
                                   (ignore_nulls ? index_flag::kIgnoreNulls : 0) |
                                   (version == JetVersion::Jet4 ? kJet4IndexAlwaysSet : 0));
}

// Adds a real index over `positions` (in all_columns) and returns its number.
int add_real_index(TableLayout& out, const std::vector<std::size_t>& positions, std::uint8_t flags,
                   const std::string& name) {
  RealIndex ri;
  ri.number = static_cast<int>(out.def.real_indexes.size());
  for (std::size_t at : positions) ri.columns.push_back(IndexColumn{out.all_columns[at].number, true});
  ri.flags = flags;
  out.def.real_indexes.push_back(ri);
  out.index_columns.push_back(positions);
  out.unique.push_back((flags & index_flag::kUnique) != 0);
  out.ignore_nulls.push_back((flags & index_flag::kIgnoreNulls) != 0);
  out.index_names.push_back(name);
  return ri.number;
}

void add_indexes(JetVersion version, const TableSpec& spec, TableLayout& out) {
  for (std::size_t i = 0; i < spec.indexes.size(); ++i) {
    const IndexSpec& is = spec.indexes[i];
    if (is.columns.empty() || is.columns.size() > kMaxIndexColumns) refuse(spec, "index \"" + is.name + "\" needs 1 to 10 columns");
    std::vector<std::size_t> positions;
    for (const std::string& name : is.columns) positions.push_back(column_position(spec, name));
    const bool unique = is.unique || is.primary_key;
    LogicalIndex li;
    li.name = is.name;
    li.number = static_cast<int>(i);
    li.real_index = add_real_index(
        out, positions, real_index_flags(version, unique, is.primary_key || is.required, is.ignore_nulls), is.name);
    li.kind = is.primary_key ? IndexKind::PrimaryKey : IndexKind::Normal;
    out.def.logical_indexes.push_back(li);
  }
}

// The real index a foreign key stands on. The many side shares a plain
// index (neither unique nor leaving out nulls) over exactly its columns,
// as the engine does, or gets one of its own; the one side stands on its
// primary key's.
int foreign_key_real_index(JetVersion version, const TableSpec& spec, const ForeignKeyLayout& fk, TableLayout& out) {
  if (!fk.referencing) {
    for (std::size_t i = 0; i < spec.indexes.size(); ++i)
      if (spec.indexes[i].primary_key) return static_cast<int>(i);
    refuse(spec, "relationship \"" + fk.name + "\" refers to it, and it has no primary key");
  }
  const std::uint8_t plain = real_index_flags(version, false, false, false);
  for (std::size_t i = 0; i < out.def.real_indexes.size(); ++i)
    if (out.index_columns[i] == fk.columns && out.def.real_indexes[i].flags == plain) return static_cast<int>(i);
  return add_real_index(out, fk.columns, plain, fk.name);
}

void add_foreign_keys(JetVersion version, const TableSpec& spec, const std::vector<ForeignKeyLayout>& foreign_keys,
                      TableLayout& out) {
  for (const ForeignKeyLayout& fk : foreign_keys) {
    LogicalIndex li;
    li.name = fk.name;
    li.number = fk.number;
    li.real_index = foreign_key_real_index(version, spec, fk, out);
    li.kind = IndexKind::ForeignKey;
    li.related_table_type = fk.referencing ? kManySide : kOneSide;
    li.related_index = fk.related_index;
    li.cascade_updates = fk.cascade_updates;
    li.cascade_deletes = fk.cascade_deletes ? 1 : 0;
    out.def.logical_indexes.push_back(li);
  }
  out.foreign_keys = foreign_keys;
}

// The engine lists a table's logical indexes in the order of their names
// (as text keys sort them: without regard to case), whatever their numbers.
void list_logical_indexes_by_name(JetVersion version, TableDef& def) {
  Column name_column;
  name_column.type = ColumnType::Text;
  name_column.sort_order = kGeneralSortOrderId;
  name_column.code_page = kWindows1252;
  const KeyContext context = header_key_context(version);
  const auto sort_key = [&](const LogicalIndex& li) {
    std::vector<std::uint8_t> key;
    Value name;
    name.kind = ValueKind::Text;
    name.text = li.name;
    if (!append_key_part(context, name_column, true, name, key)) key.assign(li.name.begin(), li.name.end());
    return key;
  };
  std::vector<std::pair<std::vector<std::uint8_t>, LogicalIndex>> keyed;
  for (const LogicalIndex& li : def.logical_indexes) keyed.emplace_back(sort_key(li), li);
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (std::size_t i = 0; i < keyed.size(); ++i) def.logical_indexes[i] = std::move(keyed[i].second);
}

}  // namespace

TableLayout lay_out_table(JetVersion version, const TableSpec& spec, std::uint8_t table_type,
                          const std::vector<ForeignKeyLayout>& foreign_keys) {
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

  add_indexes(version, spec, out);
  add_foreign_keys(version, spec, foreign_keys, out);
  list_logical_indexes_by_name(version, def);
  return out;
}

}  // namespace mervane::jet::sampledb
