// MSysCompactError: see compact_error_table.h.
#include "jet/compact/compact_error_table.h"

#include <string>

#include "jet/compact/new_table_catalog_row.h"
#include "jet/format/header_page.h"
#include "jet/format/text_codec.h"
#include "jet/format/text_compare.h"

namespace mervane::jet {
namespace {

constexpr std::size_t kTextCharacters = 255;
constexpr std::size_t kRecidBytes = 255;
// Descriptions are kept short enough that a row holds them inline.
constexpr std::size_t kDescriptionCharacters = 400;

// Builds one column whose id equals its number. Text, Binary and Memo are stored at variable
// length, so they alone go without kFixed. The caller sets length and var_index, which depend on
// the table's layout.
Column column(JetVersion version, std::string name, ColumnType type, std::uint16_t number) {
  Column c;
  c.name = std::move(name);
  c.type = type;
  c.raw_type = static_cast<std::uint8_t>(type);
  c.number = number;
  c.id = number;
  const bool variable = type == ColumnType::Text || type == ColumnType::Binary || type == ColumnType::Memo;
  c.flags = static_cast<std::uint8_t>(column_flag::kUpdatable | (variable ? 0 : column_flag::kFixed));
  // Binary is variable too but holds no characters, so it gets no sort order, code page or
  // compression flag.
  if (type == ColumnType::Text || type == ColumnType::Memo) {
    c.sort_order = kGeneralSortOrderId;
    if (version == JetVersion::Jet3) c.code_page = kWindows1252;
    if (version == JetVersion::Jet4) c.ext_flags = column_flag::kExtCompressedUnicode;
  }
  return c;
}

}  // namespace

TableDef compact_error_definition(JetVersion version) {
  TableDef def;
  def.name = std::string(kCompactErrorTable);
  def.table_type = tdef::kSystemTable;
  Column code = column(version, "ErrorCode", ColumnType::Long, 0);
  code.length = 4;
  Column description = column(version, "ErrorDescription", ColumnType::Memo, 1);
  Column recid = column(version, "ErrorRecid", ColumnType::Binary, 2);
  recid.length = kRecidBytes;
  Column table = column(version, "ErrorTable", ColumnType::Text, 3);
  // The length is in bytes: Jet3 stores a character of its code page in one, later versions allow
  // two, giving 510.
  table.length = static_cast<std::uint16_t>(version == JetVersion::Jet3 ? kTextCharacters : 2 * kTextCharacters);
  // var_index counts variable columns only. ErrorCode is fixed and takes no slot, so columns 1, 2
  // and 3 get slots 0, 1 and 2, and var_column_slots must stay at 3 to match.
  description.var_index = 0;
  recid.var_index = 1;
  table.var_index = 2;
  def.columns = {code, description, recid, table};
  def.max_columns = 4;
  def.var_column_slots = 3;
  return def;
}

std::vector<std::vector<Value>> compact_error_rows(const TableDef& table, const std::vector<Loss>& losses) {
  std::vector<std::vector<Value>> rows;
  for (const Loss& loss : losses) {
    std::vector<Value> row(table.columns.size());
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
      const std::string& name = table.columns[i].name;
      if (equal_ignoring_case(name, "ErrorCode")) {
        row[i] = integer_value(loss.code);
      } else if (equal_ignoring_case(name, "ErrorDescription")) {
        row[i] = text_value(cut_utf8(loss.description, kDescriptionCharacters));
      } else if (equal_ignoring_case(name, "ErrorTable")) {
        row[i] = text_value(cut_utf8(loss.table, kTextCharacters));
      } else if (equal_ignoring_case(name, "ErrorRecid") && loss.record) {
        row[i].kind = ValueKind::Binary;
        row[i].bytes = {static_cast<std::uint8_t>(*loss.record), static_cast<std::uint8_t>(*loss.record >> 8),
                        static_cast<std::uint8_t>(*loss.record >> 16), static_cast<std::uint8_t>(*loss.record >> 24)};
      }
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<Value> compact_error_catalog_row(const TableDef& catalog, const std::vector<Value>& like,
                                             std::uint32_t table_id, double now) {
  return new_table_catalog_row(catalog, like, table_id, std::string(kCompactErrorTable), catalog_flag::kSystemObject, now);
}

}  // namespace mervane::jet
