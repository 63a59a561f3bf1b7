// Catalog rows of tables named anew: see new_table_catalog_row.h.
#include "jet/compact/new_table_catalog_row.h"

#include "jet/format/text_compare.h"

namespace mervane::jet {

// The result follows the order of catalog.columns, and `like` must hold a value at the same
// positions. A column not matched below keeps a default-constructed Value.
std::vector<Value> new_table_catalog_row(const TableDef& catalog, const std::vector<Value>& like, std::uint32_t table_id,
                                         const std::string& name, std::uint32_t flags, double now) {
  std::vector<Value> row(catalog.columns.size());
  for (std::size_t i = 0; i < catalog.columns.size(); ++i) {
    const std::string& column = catalog.columns[i].name;
    if (equal_ignoring_case(column, "Id")) {
      row[i] = integer_value(table_id);
    } else if (equal_ignoring_case(column, "ParentId") || equal_ignoring_case(column, "Owner")) {
      row[i] = like[i];
    } else if (equal_ignoring_case(column, "Name")) {
      row[i] = text_value(name);
    } else if (equal_ignoring_case(column, "Type")) {
      row[i] = integer_value(1);
    } else if (equal_ignoring_case(column, "Flags")) {
      // The column takes a signed number, so the flag bits are reinterpreted: 0x80000000 is stored
      // as -2147483648.
      row[i] = integer_value(static_cast<std::int32_t>(flags));
    } else if (equal_ignoring_case(column, "DateCreate") || equal_ignoring_case(column, "DateUpdate")) {
      row[i] = date_value(now);
    }
  }
  return row;
}

}  // namespace mervane::jet
