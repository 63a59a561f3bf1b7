#include "jet/check/salvage_plan.h"

#include <algorithm>

#include "jet/format/header_page.h"
#include "jet/format/text_compare.h"

namespace mervane::jet {

namespace {

bool same_table(const TableSalvage& a, const TableSalvage& b) {
  // rebuilt_pages is left out because the compaction reads it only beside a rebuilt_definition,
  // which already makes the answer false.
  return !a.rebuilt_definition && !b.rebuilt_definition && a.entry == b.entry && a.readable == b.readable &&
         a.data_pages == b.data_pages && a.left_out == b.left_out && a.nulled_long_values == b.nulled_long_values &&
         a.repaired_table_ids == b.repaired_table_ids && a.restored_table_types == b.restored_table_types &&
         a.rebuilt_indexes == b.rebuilt_indexes && a.no_longer_unique == b.no_longer_unique;
}

}  // namespace

HeaderSalvage plan_header(const DatabaseHeader& opened) {
  HeaderSalvage h;
  h.made_anew = opened.rebuilt;
  h.version = opened.version;
  h.ace_version = opened.ace_version;
  h.sort_order = opened.sort_order;
  h.code_page = opened.code_page;
  h.key_dropped = opened.database_key_damaged;
  return h;
}

std::uint8_t ace_version_shown(const std::vector<CatalogEntry>& catalog, std::uint32_t sort_order,
                               const std::vector<ColumnType>& column_types) {
  const bool ace = std::any_of(catalog.begin(), catalog.end(), [](const CatalogEntry& e) {
    return e.has_definition() && equal_ignoring_case(e.name, "MSysComplexColumns");
  });
  if (!ace) return 0;
  auto holds = [&](ColumnType type) { return std::find(column_types.begin(), column_types.end(), type) != column_types.end(); };
  if (holds(ColumnType::DateTimeExtended)) return header::kAce2019;
  if (holds(ColumnType::BigInt)) return header::kAce2016;
  if (sort_order == kGeneral2010SortOrderId) return header::kAce2010;
  return header::kAce2007;
}

bool same_salvage(const SalvagePlan& a, const SalvagePlan& b) {
  if (a.header != b.header || a.catalog_readable != b.catalog_readable || a.text_keys_letters_apart != b.text_keys_letters_apart ||
      a.catalog != b.catalog || a.losses != b.losses || a.tables.size() != b.tables.size())
    return false;
  for (auto ai = a.tables.begin(), bi = b.tables.begin(); ai != a.tables.end(); ++ai, ++bi)
    if (ai->first != bi->first || !same_table(ai->second, bi->second)) return false;
  return true;
}

}  // namespace mervane::jet
