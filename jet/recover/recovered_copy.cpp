// The copy with recovered tables: see recovered_copy.h.
#include "jet/recover/recovered_copy.h"

#include "jet/format/text_codec.h"
#include "jet/format/text_compare.h"

namespace mervane::jet {
namespace {

constexpr std::size_t kMostNameCharacters = 64;
const std::string kSuffix = "_Recovered";

// The types the row encoder writes; a column of another type (none that
// Access makes) is left out of the copy.
bool writable(ColumnType type) {
  switch (type) {
    case ColumnType::Boolean: case ColumnType::Byte: case ColumnType::Integer: case ColumnType::Long:
    case ColumnType::Money: case ColumnType::Float: case ColumnType::Double: case ColumnType::DateTime:
    case ColumnType::Binary: case ColumnType::Text: case ColumnType::Ole: case ColumnType::Memo:
    case ColumnType::Guid: case ColumnType::Numeric: case ColumnType::Complex: case ColumnType::BigInt:
      return true;
    default:
      return false;
  }
}

bool taken(const std::vector<std::string>& names, const std::string& name) {
  for (const std::string& n : names)
    if (equal_ignoring_case(n, name)) return true;
  return false;
}

}  // namespace

std::vector<std::string> recovered_table_names(const DatabaseFile& db, const DeletedRows& found) {
  std::vector<std::string> used;
  for (const CatalogEntry& e : db.catalog()) used.push_back(e.name);
  std::vector<std::string> names;
  for (const RecoverableTable& t : found.tables) {
    std::string name;
    for (int n = 1;; ++n) {
      const std::string suffix = n == 1 ? kSuffix : kSuffix + std::to_string(n);
      name = cut_utf8(t.name, kMostNameCharacters - suffix.size()) + suffix;
      if (!taken(used, name)) break;
    }
    used.push_back(name);
    names.push_back(name);
  }
  return names;
}

std::vector<AddedTable> recovered_tables(const DatabaseFile& db, const DeletedRows& found) {
  const std::vector<std::string> names = recovered_table_names(db, found);
  std::vector<AddedTable> added;
  for (std::size_t i = 0; i < found.tables.size(); ++i) {
    const RecoverableTable& t = found.tables[i];
    if (t.whole_rows() == 0) continue;
    AddedTable table;
    table.name = names[i];
    std::vector<std::size_t> kept;
    for (std::size_t c = 0; c < t.def.columns.size(); ++c)
      if (writable(t.def.columns[c].type)) {
        kept.push_back(c);
        table.columns.push_back(t.def.columns[c]);
      }
    for (const DeletedRow& row : t.rows) {
      if (row.state != DeletedRowState::Whole) continue;
      std::vector<Value>& values = table.rows.emplace_back();
      for (std::size_t c : kept) values.push_back(row.values[c]);
    }
    added.push_back(std::move(table));
  }
  return added;
}

CompactionReport write_recovered_copy(const std::string& source, const std::string& destination,
                                      const DeletedRows& found, const CompactionProgress& progress) {
  std::vector<AddedTable> added;
  {
    const DatabaseFile db(source);
    added = recovered_tables(db, found);
  }
  return compact_database(source, destination, progress, added);
}

}  // namespace mervane::jet
